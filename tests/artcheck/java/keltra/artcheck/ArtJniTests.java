package keltra.artcheck;

import java.lang.reflect.Field;
import java.lang.reflect.Method;

/**
 * What ART's own JNI run-test (004-JniTest, which ART runs with CheckJNI
 * on) calls through standard JNI and expects, in this project's words:
 * "Misbehave artJniTests" runs them all and is silent when every one
 * gives ART's expected result. The natives are in art_jni_tests.cpp.
 */
final class ArtJniTests {
    private ArtJniTests() {}

    static class Abc {
        static int xyz = 12;
    }

    static class Def extends Abc {}

    static class StaticSuper {
        static boolean executed;

        static void execute() {
            executed = true;
        }
    }

    static class StaticSub extends StaticSuper {}

    interface WithDefault {
        boolean inInterface();

        default void defaultMethod() {
            DefaultCalls.calls++;
        }

        default void overriddenDefault() {
            throw new AssertionError("the override runs, not the default");
        }
    }

    abstract static class Miranda implements WithDefault {}

    static final class Concrete implements WithDefault {
        public boolean inInterface() {
            return true;
        }

        public void overriddenDefault() {
            DefaultCalls.calls += 10;
        }
    }

    static final class DefaultCalls {
        static int calls;
    }

    interface Greeting {
        void sayHi();

        default void sayHiTwice() {
            sayHi();
            sayHi();
        }
    }

    static native int fieldOfSubclass(Field f, Class<?> sub);
    static native void findClassOnAttachedThread();
    static native void staticMethodOnSubclass();
    static native Method mirandaMethod();
    static native void zeroLengthByteBuffer();
    static native byte byteMethod(byte b1, byte b2, byte b3, byte b4, byte b5, byte b6, byte b7,
            byte b8, byte b9, byte b10);
    static native short shortMethod(short s1, short s2, short s3, short s4, short s5, short s6,
            short s7, short s8, short s9, short s10);
    static native boolean booleanMethod(boolean b1, boolean b2, boolean b3, boolean b4,
            boolean b5, boolean b6, boolean b7, boolean b8, boolean b9, boolean b10);
    static native char charMethod(char c1, char c2, char c3, char c4, char c5, char c6, char c7,
            char c8, char c9, char c10);
    static native boolean isAssignableFrom(Class<?> from, Class<?> to);
    static native void removeLocalObject(Class<?> o);
    static native void newStringObject();
    static native void utfRegion(String nulls);
    static native void criticalSections(int size, byte[] a, byte[] b);
    static native void callDefaultMethods();
    static native void invokeGreeting(Greeting g, String method);
    static native boolean registerSum();
    static native int sum(int a, int b, int c);  // registered by registerSum

    private static void expect(boolean holds, String what) {
        if (!holds) throw new AssertionError(what);
    }

    static void run() throws Exception {
        expect(fieldOfSubclass(Abc.class.getDeclaredField("xyz"), Def.class) == 12,
                "GetStaticIntField of a superclass's field through its subclass");
        findClassOnAttachedThread();
        staticMethodOnSubclass();
        expect(StaticSuper.executed, "CallStaticVoidMethod on the subclass");
        expect(mirandaMethod().getName().equals("inInterface"), "a miranda method's ID");
        zeroLengthByteBuffer();

        final byte[] bytes = {0, 1, 2, 127, -1, -2, -128};
        for (int i = 0; i < bytes.length; i++) {
            expect(byteMethod((byte) i, (byte) 2, (byte) -3, (byte) 4, (byte) -5, (byte) 6,
                    (byte) -7, (byte) 8, (byte) -9, (byte) 10) == bytes[i], "byte arguments");
        }
        final short[] shorts = {0, 1, 2, 127, 32767, -1, -2, -128, -32768};
        for (int i = 0; i < shorts.length; i++) {
            expect(shortMethod((short) i, (short) 2, (short) -3, (short) 4, (short) -5, (short) 6,
                    (short) -7, (short) 8, (short) -9, (short) 10) == shorts[i], "short arguments");
        }
        expect(booleanMethod(true, false, true, false, true, false, true, false, true, false),
                "boolean arguments");
        expect(!booleanMethod(false, false, true, false, true, false, true, false, true, false),
                "boolean arguments, the first false");
        final char[] chars = {'a', 'b', 'c', '0', '1', '2', 1234, 2345, 3456};
        for (int i = 0; i < chars.length; i++) {
            expect(charMethod((char) i, 'a', 'b', 'c', '0', '1', '2', (char) 1234, (char) 2345,
                    (char) 3456) == chars[i], "char arguments");
        }

        expect(isAssignableFrom(int.class, int.class), "int from int");
        expect(!isAssignableFrom(int.class, Integer.class), "Integer from int");
        expect(!isAssignableFrom(Integer.class, int.class), "int from Integer");
        expect(!isAssignableFrom(int.class, Object.class), "Object from int");
        expect(isAssignableFrom(int[].class, Object.class), "Object from int[]");
        expect(!isAssignableFrom(int[].class, long[].class), "long[] from int[]");

        removeLocalObject(Object.class);
        newStringObject();
        utfRegion("\0\0\0");
        byte[] a = new byte[64];
        byte[] b = new byte[64];
        criticalSections(a.length, a, b);  // 5,000 steps, each one more than the last
        expect(a[0] == (byte) 5000 && b[a.length - 1] == (byte) 4999, "the critical regions' writes");
        callDefaultMethods();
        expect(DefaultCalls.calls == 12, "default methods called " + DefaultCalls.calls);

        final int[] hi = {0};
        Greeting g = () -> hi[0]++;
        invokeGreeting(g, "sayHi");
        invokeGreeting(g, "sayHiTwice");
        expect(hi[0] == 3, "lambda and default method");

        expect(registerSum(), "RegisterNatives");
        expect(sum(1, 2, 3) == 6, "a registered native");
    }
}
