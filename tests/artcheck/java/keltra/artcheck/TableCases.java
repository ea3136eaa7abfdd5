package keltra.artcheck;

/**
 * The cases the table of every JNI function gives by itself
 * (table_cases.cpp): "Misbehave table FUNCTION CASE" makes one call of
 * FUNCTION, correct but for what CASE breaks; "Misbehave table kept MODE"
 * makes every row's correct call, plainly, with an exception pending where
 * the row allows it, or inside a critical region where it allows that.
 */
final class TableCases {
    private TableCases() {}

    /** What the calls take: a method and a field of every type, static and not. */
    static final class Fixture {
        boolean fz;
        byte fb;
        char fc;
        short fs;
        int fi;
        long fj;
        float ff;
        double fd;
        Object fl;
        static boolean sfz;
        static byte sfb;
        static char sfc;
        static short sfs;
        static int sfi;
        static long sfj;
        static float sff;
        static double sfd;
        static Object sfl;

        Fixture() {}

        boolean z() { return true; }
        byte b() { return 1; }
        char c() { return 'c'; }
        short s() { return 2; }
        int i() { return 3; }
        long j() { return 4; }
        float f() { return 5; }
        double d() { return 6; }
        Object l() { return this; }
        void v() {}
        static boolean sz() { return true; }
        static byte sb() { return 1; }
        static char sc() { return 'c'; }
        static short ss() { return 2; }
        static int si() { return 3; }
        static long sj() { return 4; }
        static float sf() { return 5; }
        static double sd() { return 6; }
        static Object sl() { return null; }
        static void sv() {}
    }

    static native void call(String function, String what);
    static native void kept(String mode);

    static void run(String[] args) {
        if (args[1].equals("kept")) {
            kept(args[2]);
        } else {
            call(args[1], args[2]);
        }
    }
}
