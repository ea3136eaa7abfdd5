package keltra.artcheck;

/**
 * The cases of ART's rules that Misbehave did not have (art_rules.def):
 * critical regions, primitive arrays, fields, monitors, return types,
 * argument kinds, weak globals, local frames and exceptions. Run as
 * "Misbehave CASE" like the others; the natives are in art_cases_*.cpp.
 */
final class ArtCases {
    private ArtCases() {}

    // Fields and classes the natives use.
    static final class Counter {
        int count;
        long total;
        boolean flag;
        static int instances;
    }

    abstract static class Shape {
        Shape() {}
    }

    // NewObject(Base, Derived.<init>): ART's own JNI tests make such a call.
    static class Base {
        Base() {}
    }

    static final class Derived extends Base {
        Derived() {}
    }

    static void gc() {
        System.gc();
    }

    static void takesBoolean(boolean b) {}

    // --- exceptions ---
    static native void pendingAllowed();
    static native void pendingPushLocalFrame();
    static native void describeThenFindClass();
    static native void describeThenClear();

    // --- critical regions and primitive arrays ---
    static native void objectClassInCritical();
    static native void callInCritical();
    static native void criticalReleasedTwice();
    static native void criticalReleaseOtherPointer();
    static native void criticalNested();
    static native void criticalOfObjectArray();
    static native void elementsReleaseOtherPointer();
    static native void elementsReleaseBadMode();
    static native void elementsReleaseModes();
    static native void intElementsOfByteArray();
    static native void primitiveRegions();
    static native void arrayLengthOfString();
    static native void objectArrayLength();

    // --- argument kinds and weak globals ---
    static native void methodIdOnString();
    static native void clearedWeakAsString();
    static native void clearedWeakWhereNullAllowed();

    // --- local references ---
    static native void deletedArgumentStillUsed(String s);
    static native void outerLocalDeletedInFrame();
    static native void innerLocalDeletedInFrame();

    // --- objects, booleans and fields ---
    static native void newObjectArrayWrongElement();
    static native void newObjectArraySubclassElement();
    static native void allocObjectOfArrayClass();
    static native void newObjectOfAbstractClass();
    static native void newObjectConcrete();
    static native void booleanArgumentTwo();
    static native void booleanJvalueTwo();
    static native void booleanFieldTwo();
    static native void booleanArguments();
    static native void nullFieldId();
    static native void fieldReadWrongType();
    static native void fieldOfAnotherClass();
    static native void staticAccessOfInstanceField();
    static native void fieldsReadAndWritten();

    // --- monitors and results ---
    static native void monitorHeldAtReturn();
    static native void monitorsBalanced();
    static native void monitorEnteredHere(Object lock);
    static native void monitorExitHere(Object lock);
    static native void monitorEnteredThroughGlobal();
    static native void monitorExitThroughGlobal();
    static native String returnsWrongClass();
    static native CharSequence returnsString();
    static native CharSequence returnsBesideLocals();
    static native void forgedReference();
    static native void deletedGlobalAfterAWeak();
    static native void deletedGlobalBelowTop();

    // --- RegisterNatives ---
    static native void registerSecondNullNative();
    static native void registerSecondNullNameNative();
    static native void registerValid();
    static native void spareA();
    static native void spareB();

    // --- art_cases_base.cpp: the classes objects are made of, the base functions ---
    static native void newObjectAOfInterface();
    static native void allocObjectOfInterface();
    static native void allocObjectOfAbstractClass();
    static native void allocObjectOfPrimitive();
    static native void allocObjectConcrete();
    static native void newStringNullChars();
    static native void newStringEmpty();
    static native void arrayRegionNullBuffer();
    static native void stringRegionNullBuffer();
    static native void regionsEmptyNullBuffer();
    static native void objectClassOfNull();
    static native void objectClassOfClearedWeak();
    static native void monitorEnterNull();
    static native void getJavaVmNull();
    static native void objectArrayOfPrimitive();
    static native void fromReflectedMethodOfField();
    static native void fromReflectedFieldOfMethod();
    static native void reflectedMembers();
    static native void directBufferNegativeCapacity();
    static native void directBufferNullAddress();
    static native void directBuffers();
    static native void registerNegativeCount();
    static native void registerNullMethods();
    static native void registerNoMethods();
    static native void throwNewInvalidUtf();
    static native void throwNewNullMessage();
    static native void throwNewOfNonThrowable();
    static native void throwOfString();
    static native void methodIdNullName();
    static native void defineClassDottedName();
    static native void defineClassUnsupported();
    static native void criticalHeldAtReturn();
    static native void newObjectSuperWithSubInit();
    static native void newGlobalRefOfDeletedLocal();
    static native void argumentDeletedAsGlobal();
    static native void localDeletedAsWeakGlobal();
    static native void releaseStringCharsNull();
    static native void releaseStringCriticalNull();
    static native void detachWhileRunning();
    static native void arrayRegionNegativeStart();
    static native void arrayRegionPastEnd();
    static native void emptyRegionPastEnd();
    static native void stringRegionNegativeLength();
    static native void stringUtfRegionNegativeStart();
    static native void setObjectArrayElementNegative();
    static native void negativeCapacities();

    // --- the correct threaded program ---
    static native void correctCall(int[] data, String text, Object lock, Counter counter);

    static void deletedArgumentStillUsed() {
        deletedArgumentStillUsed("argument");
    }

    // A monitor entered in one native call and exited in another.
    static void monitorExitedElsewhere() {
        monitorEnteredHere(new Object());
    }

    static void exitElsewhere(Object lock) {
        monitorExitHere(lock);
    }

    // The same, entered and exited through one global reference.
    static void monitorExitedElsewhereThroughGlobal() {
        monitorEnteredThroughGlobal();
    }

    static void exitGlobalElsewhere() {
        monitorExitThroughGlobal();
    }

    static void returnsSubclass() {
        if (!returnsString().toString().equals("a string")) throw new AssertionError("returnsString");
    }

    // ART registers the entries before the null one; spareA must be bound.
    static void registerSecondNull() {
        try {
            registerSecondNullNative();
        } catch (NoSuchMethodError e) {
            spareA();
            throw e;
        }
    }

    static void registerSecondNullName() {
        try {
            registerSecondNullNameNative();
        } catch (NoSuchMethodError e) {
            spareA();
            throw e;
        }
    }

    static void registeredValid() {
        registerValid();
        spareA();
    }

    // --- what ART answers where HotSpot answers otherwise (art_cases_answers.cpp) ---
    static native void invocationNullEnv();
    static native void invocationVersions();
    static native void attachAndDetachOnThread();
    static native void capacitiesWithinTable();
    static native void capacityPastTable();
    static native void frameImplausiblyLarge();
    static native void registerFastNative();
    static native void fastSpare();
    static native String allocString();
    static native void classNameFormatCharacter();
    static native void classNameDeepArray();
    static native void classNamesArtTakes();

    // ART's AllocObject of String is an empty string, usable from Java.
    static void allocObjectOfString() {
        String s = allocString();
        throw new IllegalStateException(
                "AllocObject(String): length " + s.length() + ", empty " + s.equals(""));
    }

    // 15 threads, 1,000 correct calls each: critical regions, elements,
    // monitors, fields, booleans, weak globals.
    static void correctOnThreads() throws InterruptedException {
        final Object lock = new Object();
        Thread[] threads = new Thread[15];
        Counter[] counters = new Counter[threads.length];
        for (int t = 0; t < threads.length; t++) {
            final Counter counter = counters[t] = new Counter();
            final int[] data = new int[64];
            threads[t] = new Thread(() -> {
                for (int i = 0; i < 1000; i++) correctCall(data, "correct call " + (i % 7), lock, counter);
            });
            threads[t].start();
        }
        for (Thread t : threads) t.join();
        for (Counter c : counters) {
            if (c.count != 1000) throw new AssertionError("count " + c.count);
        }
    }
}
