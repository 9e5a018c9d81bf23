// SAVE_VAR and LOAD_VAR: one variable's raw value in a file of its own, with no header.
// INT is 4 bytes and FLOAT 8 bytes, little-endian; a MATRIX is one double per element;
// a STRING is its characters. The destination variable decides how a file is read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/resource_load.h"
#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"
#include "core/system.h"
#include "core/vars.h"
#include "platform/files.h"

namespace zor::core {

namespace {

std::string name_text() {
    resolve_into_param_text(param_text(kModeRaw));
    return state().rd.ptext;
}

// Little-endian byte images of the numeric kinds, independent of the host's order.
void put_le(std::string& out, uint64_t bits, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

uint64_t get_le(const unsigned char* p, int size) {
    uint64_t bits = 0;
    for (int i = 0; i < size; ++i) bits |= uint64_t{p[i]} << (8 * i);
    return bits;
}

uint64_t double_bits(double v) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits;
}

double bits_double(uint64_t bits) {
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// The value's byte image in the saved variable layout.
std::string value_bytes(const Found& f) {
    std::string out;
    const Slot& s = var(f.kind, f.index);
    switch (f.kind) {
        case kInt:
            put_le(out, static_cast<uint32_t>(s.ival), 4);
            break;
        case kFloat:
            put_le(out, double_bits(s.fval), 8);
            break;
        case kMatrix:
            for (double e : s.elems) put_le(out, double_bits(e), 8);
            break;
        case kString:
            if (s.has_text) out = s.text;  // a variable without text saves an empty file
            break;
        default:
            break;
    }
    return out;
}

// Puts bytes over the start of the value's image (INT, FLOAT, MATRIX): a short content
// leaves the rest of the value as it was, extra bytes are ignored.
void overlay_value(const Found& f, const std::vector<unsigned char>& bytes) {
    Slot& s = var(f.kind, f.index);
    std::string image = value_bytes(f);
    size_t n = bytes.size() < image.size() ? bytes.size() : image.size();
    if (n) memcpy(&image[0], bytes.data(), n);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(image.data());
    switch (f.kind) {
        case kInt:
            s.ival = static_cast<int32_t>(static_cast<uint32_t>(get_le(p, 4)));
            break;
        case kFloat:
            s.fval = bits_double(get_le(p, 8));
            break;
        case kMatrix:
            for (size_t i = 0; i < s.elems.size(); ++i)
                s.elems[i] = bits_double(get_le(p + 8 * i, 8));
            break;
        default:
            break;
    }
}

void store_text(const Found& f, std::string text) {
    Slot& s = var(kString, f.index);
    s.text = std::move(text);
    s.has_text = true;
}

void load_from_archive(const Found& f, const std::string& file) {
    std::vector<unsigned char> bytes;
    if (!archive::load_entry_bytes(file, bytes)) return;  // the archive layer reported it
    if (f.kind == kString) {
        if (bytes.size() > kMaxTextLength)
            fatal("Error: Can't alocate memory for variable %s\n",
                  var(kString, f.index).name.c_str());
        store_text(f, std::string(bytes.begin(), bytes.end()));
    } else {
        overlay_value(f, bytes);
    }
}

void load_from_disk(const Found& f, const std::string& file) {
    FILE* in = platform::file_readable(file) ? fopen(file.c_str(), "rb") : nullptr;
    if (!in) {
        recoverable("Error: Can't find %s file\n", file.c_str());
        return;
    }
    if (f.kind == kString) {
        // The text ends at the end of the file or at the first byte 255.
        std::string text;
        int c;
        while ((c = getc(in)) != EOF && c != 255) {
            if (text.size() >= kMaxTextLength) {
                fclose(in);
                fatal("Error: Can't alocate memory for variable %s\n",
                      var(kString, f.index).name.c_str());
            }
            text.push_back(static_cast<char>(c));
        }
        fclose(in);
        store_text(f, std::move(text));
        return;
    }
    // Only as many bytes as the variable holds are read.
    std::vector<unsigned char> bytes(value_bytes(f).size());
    bytes.resize(fread(bytes.data(), 1, bytes.size(), in));
    fclose(in);
    overlay_value(f, bytes);
}

void cmd_save_var() {
    count_check(2);
    std::string name = name_text();
    Found f = numeric_lookup(name);
    std::string file = name_text();
    if (!platform::write_file_atomic(file, value_bytes(f)))
        recoverable("Error: Can't save %s file\n", file.c_str());
}

void cmd_load_var() {
    count_check(2);
    std::string name = name_text();
    Found f = numeric_lookup(name);
    std::string file = name_text();
    if (archive::archive_mode())
        load_from_archive(f, file);
    else
        load_from_disk(f, file);
}

const CommandDef kDefs[] = {
    {"SAVE_VAR", cmd_save_var},
    {"LOAD_VAR", cmd_load_var},
};

}  // namespace

const CommandTable kSavedVarCommands = table_of(kDefs);

}  // namespace zor::core
