package keltra.artcheck;

/**
 * Runs one case of libartcheck_misbehave: "Misbehave CASE". A case is a
 * native, or a method below that calls natives; after it, one more native
 * call. What the case threw is printed as "CASE threw EXCEPTION"; the
 * agent's verdict (the abort, a throw or silence) is checked by
 * expect_verdict.sh.
 */
public final class Misbehave {
    static {
        System.loadLibrary("artcheck_misbehave");
    }

    private Misbehave() {}

    static native void callWhilePending();
    static native void wrongReturnType();
    static native void staticAsInstance();
    static native void nullMethodId();
    static native void nullReceiver();
    static native void receiverOfAnotherClass();
    static native void deletedReference();
    static native void deletedGlobal();
    static native void globalDeletedAsLocal();
    static native void invalidUtf();
    static native void dottedClassName();
    static native void descriptorClassName();
    static native void negativeArrayIndex();
    static native void deletedVarargsArgument();
    static native void deletedJvalueArgument();
    static native void constructorExpected();
    static native void nonvirtualOfUnrelatedClass();
    static native void saveLocal();
    static native void useSavedLocal();
    static native void useSavedLocalAfterNew();
    static native void envOfAnotherThread();
    static native void uncheckedException();
    static native void nullCheckIdiom();
    static native void tooManyLocalReferences();
    static native void fourByteUtf();
    static native void registerNullFunction();
    static native void registerBadSignature();
    static native void wellBehaved();
    static native void globalRefRoundTrip();
    static native void endsWithJavaCall();
    static native String returnsNewString();
    static native void deleteArgument(String s);
    static native String echoBySymbol(String s);
    static native void reattachingThread();
    static native void pendingPopLocalFrame();
    static native void pendingMonitorExit();
    static native void pendingFatalError();
    static native void newerFunctions();
    static native void next();

    static native void spare();

    static void javaSide() {}

    // A local kept from one native call and used in the next.
    static void staleLocal() {
        saveLocal();
        useSavedLocal();
    }

    // The same, after a new local has taken the kept one's slot.
    static void staleLocalSlotReused() {
        saveLocal();
        useSavedLocalAfterNew();
    }

    static void deletesItsArgument() {
        deleteArgument("first");
        deleteArgument("second");
    }

    static void boundBySymbol() {
        if (!echoBySymbol("echo").equals("echo")) throw new AssertionError("echoBySymbol");
    }

    // Eight threads making and deleting a global per call, with the other
    // correct natives now and then (locals returned, deleted arguments,
    // natives bound by symbol).
    static void globalRefsOnThreads() throws InterruptedException {
        Thread[] threads = new Thread[8];
        for (int t = 0; t < threads.length; t++) {
            threads[t] = new Thread(() -> {
                for (int i = 0; i < 5000; i++) {
                    globalRefRoundTrip();
                    if (i % 50 == 0) {
                        returnsNewString();
                        deleteArgument("argument");
                        echoBySymbol("echo");
                    }
                }
            });
            threads[t].start();
        }
        for (Thread t : threads) t.join();
    }

    // ART's own JNI run-test, re-created (ArtJniTests).
    static void artJniTests() throws Exception {
        ArtJniTests.run();
    }

    // A case of this class's, or of ArtCases'.
    static java.lang.reflect.Method caseNamed(String name) throws NoSuchMethodException {
        try {
            return Misbehave.class.getDeclaredMethod(name);
        } catch (NoSuchMethodException e) {
            return ArtCases.class.getDeclaredMethod(name);
        }
    }

    public static void main(String[] args) throws Exception {
        if (args[0].startsWith("describe") || args[0].equals("pendingAllowed")
                || (args[0].equals("table") && args[args.length - 1].equals("pending"))) {
            // ExceptionDescribe prints the stack trace: not a verdict.
            System.setErr(new java.io.PrintStream(java.io.OutputStream.nullOutputStream()));
        }
        try {
            if (args[0].equals("table")) {
                TableCases.run(args);
            } else {
                caseNamed(args[0]).invoke(null);
            }
        } catch (java.lang.reflect.InvocationTargetException e) {
            System.out.println(args[0] + " threw " + e.getCause());
        } catch (RuntimeException | Error e) {
            // A table case's call (TableCases) threw, as ART's base function does.
            System.out.println(args[0] + " threw " + e);
        }
        next();
    }
}
