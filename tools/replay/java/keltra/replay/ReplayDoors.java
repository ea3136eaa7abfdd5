package keltra.replay;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * The replay's doors, checked through the door policy every tool uses
 * (common/doors, reached through flp-doors) before anything is made or sent:
 * the track, the record file, the --log file, standard output and
 * standard error. No output may be an input, a standard stream or another
 * output (a link or another name of one included); the record file must
 * hold whole records, the log text; each must be a regular file or none
 * yet (the log may also be a device, a terminal or a pipe); a dangling
 * symlink or a directory is refused.
 */
final class ReplayDoors {
    /** Where the replay-track launcher says flp-doors is. */
    static final String FLP_DOORS_PROPERTY = "keltra.flp_doors";

    private enum Role { TRACK, RECORDS, LOG, STANDARD_OUTPUT, STANDARD_ERROR }

    private ReplayDoors() {}

    /**
     * Throws the first door refused, as the replay words it: "FILE: cannot
     * append records: it is the track being replayed".
     */
    static void check(Path track, String records, String log) throws TrackError {
        List<String> command = new ArrayList<>();
        List<Role> roles = new ArrayList<>();
        String doors = System.getProperty(FLP_DOORS_PROPERTY);
        if (doors == null || doors.isEmpty()) {
            throw new TrackError("cannot check the files: " + FLP_DOORS_PROPERTY
                    + " does not name flp-doors (the replay-track launcher sets it)");
        }
        command.add(doors);
        command.add("check");
        command.add("--fields");
        command.add("--streams-of");
        command.add(Long.toString(ProcessHandle.current().pid()));
        if (track != null) {
            add(command, roles, Role.TRACK, "--input", "the track", track.toString());
        }
        if (records != null) {
            add(command, roles, Role.RECORDS, "--append-output", "the record file", records, "records");
        }
        if (log != null) {
            add(command, roles, Role.LOG, "--append-output", "--log", log, "text", "--any-file-type");
        }
        add(command, roles, Role.STANDARD_OUTPUT, "--stdout", "standard output");
        add(command, roles, Role.STANDARD_ERROR, "--stderr", "standard error");
        String[] fields = run(command);
        if (fields == null) return;
        Role refused = roleOf(roles, fields[1]);
        Role other = roleOf(roles, fields[2]);
        String why = words(fields[0], fields[3], other);
        // Where standard error is the file refused, the refusal is said
        // elsewhere (WordsStream).
        switch (refused) {
            case RECORDS: throw new TrackError(records + ": cannot append records: " + why);
            case LOG: throw new TrackError(log + ": cannot append log lines: " + why);
            case STANDARD_OUTPUT: throw new TrackError("standard output: " + why);
            case STANDARD_ERROR: throw new TrackError("standard error: " + why);
            default: throw new TrackError(fields[4]);
        }
    }

    private static void add(List<String> command, List<Role> roles, Role role, String... door) {
        roles.add(role);
        for (String d : door) command.add(d);
    }

    private static Role roleOf(List<Role> roles, String number) {
        int i = Integer.parseInt(number);
        return i >= 0 && i < roles.size() ? roles.get(i) : null;
    }

    /** The policy's reason in the replay's words. */
    private static String words(String fault, String why, Role other) {
        switch (fault) {
            case "directory": return "is a directory";
            case "is-input":
            case "stream-is-input": return "it is the track being replayed";
            case "is-stream": return other == Role.STANDARD_ERROR ? "it is standard error" : "it is standard output";
            case "same-as-output": return other == Role.RECORDS ? "it is the record file" : "it is the log";
            default: return why;
        }
    }

    /** flp-doors' five fields when it refused a door, null when every door is safe. */
    private static String[] run(List<String> command) throws TrackError {
        Process p;
        try {
            p = new ProcessBuilder(command).redirectInput(ProcessBuilder.Redirect.from(new java.io.File("/dev/null")))
                    .start();
        } catch (IOException e) {
            throw new TrackError("cannot check the files: cannot run " + command.get(0) + ": "
                    + TrackError.reason(e));
        }
        String out;
        String err;
        int status;
        try {
            out = readAll(p.getInputStream());
            err = readAll(p.getErrorStream());
            status = p.waitFor();
        } catch (IOException | InterruptedException e) {
            p.destroy();
            throw new TrackError("cannot check the files: " + e.getMessage());
        }
        if (status == 0) return null;
        String[] fields = out.split("\0", -1);
        if (status != 2 || fields.length < 5) {
            throw new TrackError("cannot check the files: flp-doors exited " + status
                    + (err.isEmpty() ? "" : ": " + err.strip().lines().findFirst().orElse("")));
        }
        return fields;
    }

    private static String readAll(InputStream in) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        in.transferTo(bytes);
        return bytes.toString(StandardCharsets.UTF_8);
    }
}
