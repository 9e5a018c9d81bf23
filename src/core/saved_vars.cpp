// SAVE_VAR and LOAD_VAR: one variable's raw value in a file of its own, with no header.
// INT is 4 bytes and FLOAT 8 bytes, little-endian; a MATRIX is one double per element;
// a STRING is its characters. The destination variable decides how a file is read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/resource_load.h"
#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"
#include "core/system.h"
#include "core/vars.h"
#include "platform/disk_names.h"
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

// The length of the value's byte image.
size_t value_size(const Found& f) {
    const Slot& s = var(f.kind, f.index);
    switch (f.kind) {
        case kInt:
            return 4;
        case kFloat:
            return 8;
        case kMatrix:
            return 8 * s.elems.size();
        case kString:
            return s.has_text ? s.text.size() : 0;
        default:
            return 0;
    }
}

// Elements of a MATRIX put in one block of its saved image (64 KiB).
constexpr size_t kElemsPerBlock = 8192;

// Hands the value's byte image in the saved variable layout to write, in order: a
// MATRIX a block of elements at a time, so that saving a huge one costs one block.
bool write_value(const Found& f, const platform::BlockWriter& write) {
    const Slot& s = var(f.kind, f.index);
    std::string out;
    switch (f.kind) {
        case kString:  // a STRING with no text gives an empty file
            return !s.has_text || write(s.text.data(), s.text.size());
        case kInt:
            put_le(out, static_cast<uint32_t>(s.ival), 4);
            break;
        case kFloat:
            put_le(out, double_bits(s.fval), 8);
            break;
        case kMatrix:
            out.reserve(8 * std::min(s.elems.size(), kElemsPerBlock));
            for (size_t i = 0; i < s.elems.size(); i += kElemsPerBlock) {
                out.clear();
                size_t end = std::min(s.elems.size(), i + kElemsPerBlock);
                for (size_t k = i; k < end; ++k) put_le(out, double_bits(s.elems[k]), 8);
                if (!write(out.data(), out.size())) return false;
            }
            return true;
        default:
            break;
    }
    return write(out.data(), out.size());
}

// Puts n bytes over the value's image (INT, FLOAT, MATRIX) from byte at on; bytes past
// the image are ignored. Only the elements the bytes cover are rebuilt, so a short file
// loaded into a huge MATRIX touches no more of it than the file holds.
void overlay_value(const Found& f, size_t at, const unsigned char* bytes, size_t n) {
    Slot& s = var(f.kind, f.index);
    auto overlay = [&](size_t start, size_t size, uint64_t bits) {
        unsigned char image[8];
        for (size_t i = 0; i < size; ++i) image[i] = static_cast<unsigned char>(bits >> (8 * i));
        size_t from = at > start ? at - start : 0;
        size_t to = at + n < start + size ? at + n - start : size;
        for (size_t i = from; i < to; ++i) image[i] = bytes[start + i - at];
        return get_le(image, static_cast<int>(size));
    };
    switch (f.kind) {
        case kInt:
            if (at < 4)
                s.ival = static_cast<int32_t>(
                    static_cast<uint32_t>(overlay(0, 4, static_cast<uint32_t>(s.ival))));
            break;
        case kFloat:
            if (at < 8) s.fval = bits_double(overlay(0, 8, double_bits(s.fval)));
            break;
        case kMatrix:
            for (size_t i = at / 8; i < s.elems.size() && 8 * i < at + n; ++i)
                s.elems[i] = bits_double(overlay(8 * i, 8, double_bits(s.elems[i])));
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

[[noreturn]] void no_memory_for(const Found& f) {
    fatal("Error: Can't alocate memory for variable %s\n", var(kString, f.index).name.c_str());
}

void load_from_archive(const Found& f, const std::string& file) {
    std::vector<unsigned char> bytes;
    if (f.kind == kString) {
        bool too_long = false;
        try {
            if (!archive::load_entry_bytes(file, bytes, kMaxTextLength, &too_long))
                return;  // the archive layer reported it
            if (too_long) no_memory_for(f);
            store_text(f, std::string(bytes.begin(), bytes.end()));
        } catch (const std::bad_alloc&) {
            no_memory_for(f);
        }
        return;
    }
    if (!archive::load_entry_bytes(file, bytes, value_size(f))) return;
    overlay_value(f, 0, bytes.data(), bytes.size());
}

void load_from_disk(const Found& f, const std::string& file) {
    FILE* in = platform::open_resolved(file, [](const std::string& p) {
        return platform::file_readable(p) ? fopen(p.c_str(), "rb") : nullptr;
    });
    if (!in) {
        recoverable("Error: Can't find %s file\n", file.c_str());
        return;
    }
    if (f.kind == kString) {
        // The text ends at the end of the file or at the first byte 255. It grows with
        // what the file really holds, up to the longest text a variable may keep.
        std::string text;
        bool fits = true;
        try {
            char block[65536];
            size_t got;
            while ((got = fread(block, 1, sizeof block, in)) > 0) {
                const void* end = memchr(block, 255, got);
                size_t keep =
                    end ? static_cast<size_t>(static_cast<const char*>(end) - block) : got;
                if (keep > kMaxTextLength - text.size()) {
                    fits = false;
                    break;
                }
                text.append(block, keep);
                if (end) break;
            }
        } catch (const std::bad_alloc&) {
            fits = false;
        }
        fclose(in);
        if (!fits) no_memory_for(f);
        store_text(f, std::move(text));
        return;
    }
    // Only as many bytes as the variable holds are read, a block at a time.
    size_t size = value_size(f);
    unsigned char block[65536];
    for (size_t at = 0; at < size;) {
        size_t want = size - at < sizeof block ? size - at : sizeof block;
        size_t got = fread(block, 1, want, in);
        overlay_value(f, at, block, got);
        at += got;
        if (got < want) break;
    }
    fclose(in);
}

void cmd_save_var() {
    count_check(2);
    std::string name = name_text();
    Found f = numeric_lookup(name);
    std::string file = name_text();
    bool saved = platform::write_file_atomic(
        file, [&](const platform::BlockWriter& write) { return write_value(f, write); });
    if (!saved) recoverable("Error: Can't save %s file\n", file.c_str());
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
