#include "words_stream.h"

#include <sys/stat.h>

#include "file_id.h"
#include "shown_name.h"
#include "write_all.h"

bool descriptorIsNamed(int fd, const std::vector<std::string>& names) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    for (const std::string& name : names) {
        struct stat other;
        if (stat(name.c_str(), &other) == 0 && sameFile(fileIdOf(st), fileIdOf(other))) return true;
    }
    return false;
}

int wordsDescriptor(const std::vector<std::string>& names) {
    if (!descriptorIsNamed(2, names)) return 2;
    return descriptorIsNamed(1, names) ? -1 : 1;
}

void sayOn(int fd, const std::string& line) {
    if (fd < 0) return;
    const std::string text = shownName(line) + "\n";
    int error = 0;
    writeAll(fd, text.data(), text.size(), &error);
}
