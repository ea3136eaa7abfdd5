package keltra.artcheck;

/**
 * Runs one case of libartcheck_misbehave: "Misbehave CASE". Each case but
 * wellBehaved breaks one JNI rule, and the agent must abort the JVM there;
 * so reaching the end of a case that breaks a rule exits with status 3.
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
    static native void globalDeletedAsLocal();
    static native void invalidUtf();
    static native void dottedClassName();
    static native void registerNullFunction();
    static native void registerBadSignature();
    static native void envOfAnotherThread();
    static native void tooManyLocalReferences();
    static native void uncheckedException();
    static native void wellBehaved();

    static native void spare();

    public static void main(String[] args) throws Exception {
        try {
            Misbehave.class.getDeclaredMethod(args[0]).invoke(null);
        } catch (java.lang.reflect.InvocationTargetException e) {
            System.out.println(args[0] + " threw " + e.getCause());
        }
        if (!args[0].equals("wellBehaved")) {
            System.out.println(args[0] + ": the JVM was not stopped");
            System.exit(3);
        }
    }
}
