// flp-decode: reads committed FLP batch records and shows them as a table,
// JSON or CSV, or draws the track as SVG.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "flp_decode.h"
#include "flp_format.h"

namespace {

const char kUsage[] =
        "usage: flp-decode [--table | --json | --csv] [--svg FILE] [--lenient] [--raw] [FILE]\n"
        "\n"
        "Decodes FLP batch records (log code 0x1D4C, 1780 bytes each): a file of\n"
        "committed records one after the other, a single record, or standard input\n"
        "(no FILE, or -).\n"
        "\n"
        "  --table     a table per record (the default)\n"
        "  --json      a JSON array, one object per fix\n"
        "  --csv       CSV, a header row and one row per fix\n"
        "  --svg FILE  draw the track into FILE (with no other format, only a summary\n"
        "              is printed)\n"
        "  --lenient   report bad records on stderr, skip them and go on\n"
        "  --raw       do not check the service header (length, log code)\n"
        "\n"
        "Exit status: 0 when every record decoded (or --lenient), 1 on a bad record,\n"
        "2 on a usage or input error.\n";

bool readAll(FILE* f, std::vector<uint8_t>* bytes) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + n);
    return ferror(f) == 0;
}

bool writeFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    enum { Table, Json, Csv, None } format = None;
    std::string svgPath, input = "-";
    bool lenient = false, haveInput = false;
    DecodeOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--table")
            format = Table;
        else if (a == "--json")
            format = Json;
        else if (a == "--csv")
            format = Csv;
        else if (a == "--lenient")
            lenient = true;
        else if (a == "--raw")
            options.checkHeader = false;
        else if (a == "--svg" && i + 1 < argc)
            svgPath = argv[++i];
        else if (a == "-h" || a == "--help") {
            fputs(kUsage, stdout);
            return 0;
        } else if ((a == "-" || a[0] != '-') && !haveInput) {
            input = a;
            haveInput = true;
        } else {
            fprintf(stderr, "flp-decode: unexpected argument '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (format == None) format = svgPath.empty() ? Table : None;

    std::vector<uint8_t> bytes;
    FILE* in = input == "-" ? stdin : fopen(input.c_str(), "rb");
    if (in == nullptr || !readAll(in, &bytes)) {
        fprintf(stderr, "flp-decode: cannot read %s: %s\n", input.c_str(), strerror(errno));
        return 2;
    }
    if (in != stdin) fclose(in);
    const std::string name = input == "-" ? "<stdin>" : input;

    std::vector<DecodedRecord> records;
    std::vector<DecodeError> errors;
    const bool clean =
            decodeStream(bytes.data(), bytes.size(), options, lenient, &records, &errors);
    for (const DecodeError& e : errors) {
        fprintf(stderr, "flp-decode: %s: record %zu at byte %zu: %s%s\n", name.c_str(), e.record,
                e.offset, e.message.c_str(), lenient ? " (skipped)" : "");
    }
    if (!clean && !lenient) return 1;

    std::string out;
    if (format == Table) {
        for (size_t r = 0; r < records.size(); ++r)
            out += (r ? "\n" : "") + formatTable(records[r]);
    } else if (format == Json) {
        std::vector<std::string> objects;
        for (const DecodedRecord& r : records) {
            for (std::string& o : formatJson(r)) objects.push_back(std::move(o));
        }
        out = "[";
        for (size_t i = 0; i < objects.size(); ++i) out += (i ? ",\n " : "\n ") + objects[i];
        out += objects.empty() ? "]\n" : "\n]\n";
    } else if (format == Csv) {
        out = csvHeader();
        for (const DecodedRecord& r : records) out += formatCsv(r);
    }
    fwrite(out.data(), 1, out.size(), stdout);

    if (!svgPath.empty()) {
        SvgSummary summary;
        if (!writeFile(svgPath, renderSvg(records, &summary))) {
            fprintf(stderr, "flp-decode: cannot write %s: %s\n", svgPath.c_str(), strerror(errno));
            return 2;
        }
        fprintf(format == None ? stdout : stderr,
                "wrote %s: %zu fixes plotted, %zu without HAS_LAT_LONG left out, %zu with unusable "
                "coordinates left out\n",
                svgPath.c_str(), summary.plotted, summary.withoutLatLong, summary.nonFinite);
    }
    return 0;
}
