// The mesh text file: the reader (records written like tags, then the completion step
// that supplies the name, normals and texture coordinates a file leaves out, and the
// index checks) and the writer (SAVE_TEXT_MESH).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "archive/archive.h"
#include "archive/resource_load.h"
#include "archive/stream.h"
#include "platform/disk_names.h"
#include "render/mesh.h"

namespace zor::render {

namespace {

// Turns mesh text into a Mesh and writes a Mesh back as the same kind of text. On reading,
// read_all() collects the bytes, Lexer cuts them into words and parameters, and Reader dispatches
// each record and appends to the mesh. Once the data ends, complete() checks counts and indices
// and fills in what is absent. The Table entries tie the stages together: a count must precede the
// first record of its kind, and the completion step uses them to tell which kinds arrived. The
// first failure stops the read and discards the partly built mesh.
constexpr size_t kMaxToken = 511;

// Fixed to four characters, so the split into tokens does not depend on the C locale as isspace
// would.
inline bool white(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// What a Lexer call found. For word(), kEmpty means the data has ended; for param(), it means a
// value is absent, which callers treat as an error.
enum class Token { kOk, kTooLong, kEmpty };

// A cursor over text it does not own. Each call moves p forward and never past end, so the data
// needs no terminating zero. For "<V 1, 2>", word() gives V and the two param() calls give 1 and
// 2.
struct Lexer {
    const char* p;
    const char* end;

    // The next record's word, upper-cased: skips to the next "<", then white space.
    // Empty at the end of the data.
    Token word(char* out, size_t& len) {
        while (p < end && *p != '<') ++p;
        len = 0;
        if (p == end) return Token::kEmpty;
        ++p;
        while (p < end && white(*p)) ++p;
        // Only white space ends the word. A closing bracket right after it becomes part of it, so
        // "<T>" yields "T>".
        const char* start = p;
        while (p < end && !white(*p)) ++p;
        size_t n = static_cast<size_t>(p - start);
        if (p < end) ++p;  // the white space that ends the word
        // Tested before copying, since out has room for kMaxToken characters plus the terminator.
        if (n > kMaxToken) return Token::kTooLong;
        for (size_t i = 0; i < n; ++i) {
            char c = start[i];
            out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        out[n] = '\0';
        len = n;
        // n is 0 only when the data ran out after the bracket: the white space skip above
        // otherwise stops on a character that belongs to the word.
        return n ? Token::kOk : Token::kEmpty;
    }

    // One parameter: after white space, up to white space, a comma or ">" (consumed).
    Token param(char* out) {
        while (p < end && white(*p)) ++p;
        const char* start = p;
        while (p < end && !white(*p) && *p != ',' && *p != '>') ++p;
        size_t n = static_cast<size_t>(p - start);
        // Exactly one delimiter is consumed. In "1, 2" the comma goes here and the space is
        // skipped by the next call, but in "1 , 2" the space goes here and the next call meets the
        // comma at once, giving kEmpty.
        if (p < end) ++p;
        if (n > kMaxToken) return Token::kTooLong;
        if (n == 0) return Token::kEmpty;
        memcpy(out, start, n);
        out[n] = '\0';
        return Token::kOk;
    }
};

// The C library's atoi: strtol's value cut to int.
int32_t int_of(const char* text) {
    // Text without leading digits gives 0 and "2.7" gives 2. Where long has 64 bits the cut keeps
    // the low 32, so "4294967297" becomes 1.
    long v = strtol(text, nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
}

// Text that does not start with a number gives 0, and anything after the number is ignored, so a
// malformed value is not reported as an error.
float real_of(const char* text) {
    return static_cast<float>(strtod(text, nullptr));
}

// One kind of table entry the file fills in order: its declared count, how many
// records were read, and whether the table was made (at its first record). A table
// grows as its records arrive, never beyond its count, so a file that claims more
// entries than it holds costs only what it holds.
struct Table {
    int32_t count = 0;
    int32_t read = 0;
    bool made = false;
};

// Indexes both kText and tables_, so a new kind needs a row at the same position in kText. kKinds
// stays last because it is the number of kinds.
enum Kind { kV, kN, kTC, kVC, kT, kKinds };

// The count record's word and the messages for one kind, which let count_record(), make_table()
// and grow() serve every kind with the same code. entry_bytes is the memory size of one entry and
// is used for the size limit.
struct KindText {
    const char* word;
    const char* too_long;
    const char* incorrect;
    const char* twice;
    const char* greater;
    const char* no_memory;
    const char* less;
    size_t entry_bytes;
};

// Rows must stay in the order of Kind. The messages reach the caller's error text exactly as
// spelled here.
const KindText kText[kKinds] = {
    {"NV", "Parameter too long for the NV", "Incorect parameter for NV",
     "The number of vertices is specified more than once",
     "The number of vertices is greater than specified", "Couldn't allocate memory for vertices",
     "The number of vertices is less than specified", 3 * sizeof(float)},
    {"NN", "Parameter too long for the NN", "Incorect parameter for NN",
     "The number of normals is specified more than once",
     "The number of normals is greater than specified", "Couldn't allocate memory for normals",
     "The number of normals is less than specified", 3 * sizeof(float)},
    {"NTC", "Parameter too long for the NTC", "Incorect parameter for NTC",
     "The number of texture coordinates is specified more than once",
     "The number of texture coordinates is greater than specified",
     "Couldn't allocate memory for the texture coordinates",
     "The number of texture coordinates is less than specified", 2 * sizeof(float)},
    {"NVC", "Parameter too long for the NVC", "Incorect parameter for NVC",
     "The number of vertex colors is specified more than once",
     "The number of vertex colors is greater than specified",
     "Couldn't allocate memory for vertex color",
     "The number of vertex color is less than specified", 3 * sizeof(float)},
    {"NT", "Parameter too long for NT", "Incorect parameter for NT",
     "The number of triangles is specified more than once",
     "The number of triangles is greater than specified", "Couldn't allocate memory for triangles",
     "The number of triangles is less than specified", sizeof(Face)},
};

// Triangle record forms: which index lists each corner names, in order.
enum Slot { kIdxV = 0, kIdxN = 1, kIdxT = 2, kIdxC = 3 };
struct TriangleForm {
    const char* word;
    int count;
    // Only the first count elements are used; shorter lists are padded with zeros, which would
    // otherwise read as kIdxV.
    Slot order[4];
};
// Words are compared whole, so the order of rows does not matter: "TNT" cannot be taken for "TN".
const TriangleForm kForms[] = {
    {"T", 1, {kIdxV}},
    {"TN", 2, {kIdxV, kIdxN}},
    {"TT", 2, {kIdxV, kIdxT}},
    {"TNT", 3, {kIdxV, kIdxN, kIdxT}},
    {"TNC", 3, {kIdxV, kIdxN, kIdxC}},
    {"TTC", 3, {kIdxV, kIdxT, kIdxC}},
    {"TNTC", 4, {kIdxV, kIdxN, kIdxT, kIdxC}},
};

// Built for one run() over one buffer, because a successful run gives the mesh away. The buffer is
// borrowed and must outlive the run.
class Reader {
   public:
    Reader(const char* data, size_t size, int map_mode)
        : lex_{data, data + size}, map_mode_(map_mode) {}

    // Returns the finished mesh, or null with error set; a success leaves error as it was.
    // Allocation failures that grow() does not turn into its own message, such as one while
    // storing the name, end in the catch below.
    std::unique_ptr<Mesh> run(std::string& error) {
        mesh_.reset(new (std::nothrow) Mesh);
        if (!mesh_) return fail(error, "Couldn't allocate memory for mesh");
        try {
            if (!records() || !complete()) {
                error = error_;
                return nullptr;
            }
        } catch (const std::bad_alloc&) {
            error = "Couldn't allocate memory for mesh";
            return nullptr;
        }
        // The explicit move is required: mesh_ is a member, so it is not moved implicitly, and a
        // unique_ptr cannot be copied.
        return std::move(mesh_);
    }

   private:
    Lexer lex_;
    int map_mode_;
    std::unique_ptr<Mesh> mesh_;
    std::string error_;
    Table tables_[kKinds];
    bool has_name_ = false;
    // Shared by all parameter reads, so a value must be converted before the next param() call
    // overwrites it.
    char buf_[kMaxToken + 1];

    std::unique_ptr<Mesh> fail(std::string& error, const char* text) {
        error = text;
        return nullptr;
    }
    bool failed(const char* text) {
        error_ = text;
        return false;
    }

    bool records() {
        char word[kMaxToken + 1];
        while (lex_.p < lex_.end) {
            size_t len = 0;
            Token t = lex_.word(word, len);
            if (t == Token::kTooLong) return failed("Command too long");
            // The end of the data is the normal way out, so text after the last record is ignored.
            if (t == Token::kEmpty) break;
            if (!record(word)) return false;
        }
        return true;
    }

    // Expects an upper-cased word, which word() supplies. A false result means error_ is set and
    // reading must stop.
    bool record(const char* word) {
        for (int k = 0; k < kKinds; ++k)
            if (strcmp(word, kText[k].word) == 0) return count_record(k);
        if (strcmp(word, "V") == 0)
            return entry(kV, mesh_->vertices, 3, "Parameter too long for vertex", nullptr,
                         "Incorect parameter for vertex");
        if (strcmp(word, "N") == 0)
            return entry(kN, mesh_->normals, 3, "Parameter too long for normal", nullptr,
                         "Incorect parameter for normal");
        if (strcmp(word, "TC") == 0)
            return entry(kTC, mesh_->texcoords, 2, "Parameter too long for the textyre coordinates",
                         "Parameter too long for the texture coordinates",
                         "Incorect parameter for the texture coords");
        if (strcmp(word, "VC") == 0)
            return entry(kVC, mesh_->colours, 3, "Parameter too long for vertex color", nullptr,
                         "Incorect parameter for vertex color");
        for (const TriangleForm& f : kForms)
            if (strcmp(word, f.word) == 0) return triangle(f);
        if (strcmp(word, "NAME") == 0) return name_record();
        // Its parameters are left unread; the next word() skips over them to the next opening
        // bracket. Surplus parameters of known records vanish the same way.
        return true;  // an unknown record is passed over
    }

    bool count_record(int k) {
        Token t = lex_.param(buf_);
        if (t == Token::kTooLong) return failed(kText[k].too_long);
        if (t == Token::kEmpty) return failed(kText[k].incorrect);
        Table& table = tables_[k];
        // Before the first record a later count replaces an earlier one; once records
        // of the kind have arrived it would disagree with them.
        if (table.made) return failed(kText[k].twice);
        // A zero or negative count is accepted here and refused at the first record: vertices and
        // triangles report that their number must come first, other kinds report too many entries.
        table.count = int_of(buf_);
        return true;
    }

    // At the first record of a kind: whether a table of its count can be made at all.
    // One beyond 2 GiB cannot; any other is only grown, record by record.
    bool make_table(int k) {
        Table& table = tables_[k];
        if (table.made) return true;
        // The callers have already refused counts below 1, so the cast cannot turn a negative
        // number into a huge one. With 12-byte vertices the largest count accepted is 2147483647 /
        // 12 = 178956970.
        if (static_cast<size_t>(table.count) >
            static_cast<size_t>(std::numeric_limits<int32_t>::max()) / kText[k].entry_bytes)
            return failed(kText[k].no_memory);
        table.made = true;
        return true;
    }

    // Room for one more entry of n values (or one more face) at the end of its table.
    template <typename T>
    bool grow(int k, std::vector<T>& values, size_t n, T blank) {
        try {
            values.resize(values.size() + n, blank);
        } catch (const std::bad_alloc&) {
            // Caught here rather than in run() so that the message names the kind that ran out of
            // memory.
            return failed(kText[k].no_memory);
        }
        return true;
    }

    // Reads one record of n floats into the next free place of its table. second_too_long, when
    // given, replaces too_long for values after the first.
    bool entry(int k, std::vector<float>& values, size_t n, const char* too_long,
               const char* second_too_long, const char* incorrect) {
        Table& table = tables_[k];
        if (k == kV && table.count < 1)
            return failed("The vertices must be defined after specifying their number");
        // Also stops kinds whose count was never given, since their count is still 0.
        if (table.read >= table.count) return failed(kText[k].greater);
        if (!make_table(k) || !grow(k, values, n, 0.0f)) return false;
        // Taken after grow(), because a resize may move the storage. With read = 2 and n = 3 the
        // values go to elements 6 to 8.
        float* out = values.data() + static_cast<size_t>(table.read) * n;
        for (size_t i = 0; i < n; ++i) {
            Token t = lex_.param(buf_);
            if (t == Token::kTooLong)
                return failed(i > 0 && second_too_long ? second_too_long : too_long);
            if (t == Token::kEmpty) return failed(incorrect);
            out[i] = real_of(buf_);
        }
        ++table.read;
        return true;
    }

    bool triangle(const TriangleForm& form) {
        Table& table = tables_[kT];
        if (table.count < 1)
            return failed("The triangles must be defined after specifying the triangles number");
        if (table.read >= table.count) return failed(kText[kT].greater);
        // The new face starts as Face() makes it, so index lists the form does not name keep those
        // initial values.
        if (!make_table(kT) || !grow(kT, mesh_->faces, 1, Face())) return false;
        Face& face = mesh_->faces[static_cast<size_t>(table.read)];
        // The order must match the values of Slot, which index this array.
        int32_t* lists[4] = {face.v, face.n, face.t, face.c};
        for (int corner = 0; corner < 3; ++corner) {
            for (int i = 0; i < form.count; ++i) {
                Token t = lex_.param(buf_);
                if (t == Token::kTooLong) return failed("Parameter too long for triangle");
                if (t == Token::kEmpty) return failed("Incorect parameter for triangle");
                // Indices are not checked yet, as the entries they refer to may come later in the
                // file; complete() does that. "<TN 0,5, 1,6, 2,7>" gives vertex indices 0, 1, 2
                // and normal indices 5, 6, 7.
                lists[form.order[i]][corner] = int_of(buf_);
            }
        }
        ++table.read;
        return true;
    }

    bool name_record() {
        // A reference, so the scan moves the lexer itself. The character that ends the name stays
        // unread and is skipped by the next word().
        const char*& p = lex_.p;
        while (p < lex_.end && white(*p)) ++p;
        if (p < lex_.end && *p == '"') ++p;
        // Unlike a parameter, the name may hold spaces and commas and has no length limit. It ends
        // at a quote, a closing bracket or a line end, even when the opening quote is absent.
        const char* start = p;
        while (p < lex_.end && *p != '"' && *p != '>' && *p != '\r' && *p != '\n') ++p;
        if (p == lex_.end) return true;  // no end to the name: the record is dropped
        mesh_->name.assign(start, static_cast<size_t>(p - start));
        // Set for an empty name as well, so a file that states one gets no warning. A later NAME
        // record replaces the name.
        has_name_ = true;
        return true;
    }

    // The order matters: counts and indices are checked first, so the generators below only run on
    // faces whose vertex indices are in range.
    bool complete() {
        Mesh& m = *mesh_;
        if (!tables_[kV].made) return failed("The file contains no vertices");
        if (!tables_[kT].made) return failed("The file contains no valid faces");
        // A kind that was declared but has no records at all passes. "<NN 8>" without any N record
        // is treated as a file without normals, while 5 of 8 normals is an error.
        for (int k : {kV, kN, kTC, kVC, kT})
            if (tables_[k].read > 0 && tables_[k].read < tables_[k].count)
                return failed(kText[k].less);

        int32_t nv = m.vertex_count();
        for (const Face& f : m.faces) {
            // Tested before the negative case, so a face with both faults is reported as using
            // non-existent vertices.
            if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv)
                return failed("Trying to create triangles with non-existent vertices");
            if (f.v[0] < 0 || f.v[1] < 0 || f.v[2] < 0)
                return failed("Trying to create triangles with negative vertices index");
        }
        // Normal, texture coordinate and colour indices outside their tables would make
        // every later use read beyond them.
        auto outside = [&](const int32_t* idx, int32_t count) {
            for (int i = 0; i < 3; ++i)
                if (idx[i] < 0 || idx[i] >= count) return true;
            return false;
        };
        // Recorded before anything is generated, so they describe the file's own content; the
        // tables filled below do not change them.
        bool normals = tables_[kN].made, texcoords = tables_[kTC].made, colours = tables_[kVC].made;
        for (const Face& f : m.faces) {
            // Indices of an absent kind are not checked. A TN record in a file without normals is
            // accepted, and its normal indices are overwritten below.
            if (normals && outside(f.n, m.normal_count()))
                return failed("Trying to create triangles with non-existent normals");
            if (texcoords && outside(f.t, m.texcoord_count()))
                return failed("Trying to create triangles with non-existent texture coordinates");
            if (colours && outside(f.c, m.colour_count()))
                return failed("Trying to create triangles with non-existent vertex colors");
        }

        if (!has_name_) {
            fputs("Warning: No name found\n", stdout);
            m.name.clear();
        }
        if (!normals) {
            fputs("Warning: No normals found\n", stdout);
            // One normal per vertex, so each corner can reuse its vertex index, which is already
            // known to be in range. A mesh of 8 vertices gets 24 zeroed floats for
            // generate_normals() to work on.
            m.normals.assign(static_cast<size_t>(nv) * 3, 0.0f);
            for (Face& f : m.faces)
                for (int i = 0; i < 3; ++i) f.n[i] = f.v[i];
            std::string why;
            if (!generate_normals(m, why)) {
                error_ = why;
                return false;
            }
        }
        if (!texcoords) {
            fputs("Warning: No texture coords found\n", stdout);
            // Two floats per vertex, so 8 vertices give 16. Normals are already present at this
            // point, whether read or generated.
            m.texcoords.assign(static_cast<size_t>(nv) * 2, 0.0f);
            std::string why;
            if (!generate_texcoords(m, map_mode_, why)) {
                error_ = why;
                return false;
            }
        }
        return true;
    }
};

// The whole content of name: the open archive first in archive mode, else the disk.
bool read_all(const std::string& name, std::string& out) {
    // In archive mode the outcome of load_resource() is final: a failure returns false without
    // reaching the disk code below.
    if (archive::archive_mode()) {
        archive::Resource res = archive::load_resource(name, archive::ResourceKind::Mesh);
        if (!res.stream) return false;
        int64_t size = archive::stream_size(res.stream.get());
        if (size < 0) return false;
        // May throw when the size is too large to allocate; read_mesh_file() catches that.
        out.resize(static_cast<size_t>(size));
        size_t got = archive::stream_read(&out[0], 1, out.size(), res.stream.get());
        // A short read is not an error here: the text is cut to the bytes received, and the parser
        // judges whether enough records arrived.
        out.resize(got);
        return true;
    }
    FILE* f =
        platform::open_resolved(name, [](const std::string& p) { return fopen(p.c_str(), "rb"); });
    if (!f) return false;
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, got);
    // fread returns 0 both at the end and on an error, so this tells them apart. It has to be
    // asked before fclose, after which f is invalid.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

}  // namespace

// Works on memory alone and leaves the error text to the caller. The data is needed only until the
// call returns.
std::unique_ptr<Mesh> parse_mesh(const char* data, size_t size, int map_mode, std::string& error) {
    Reader reader(data, size, map_mode);
    return reader.run(error);
}

std::unique_ptr<Mesh> read_mesh_file(const std::string& name) {
    // A reference to the shared state, so parse_mesh() writes its message straight there.
    std::string& error = mesh_state().error_text;
    std::string bytes;
    bool found;
    try {
        found = read_all(name, bytes);
    } catch (const std::bad_alloc&) {
        error = "Couldn't allocate memory for mesh";
        return nullptr;
    }
    // A read that fails midway also ends here and gets the same message; the partial bytes are
    // dropped.
    if (!found) {
        error = "file not found";
        return nullptr;
    }
    return parse_mesh(bytes.data(), bytes.size(), mesh_state().map_mode, error);
}

// Returns false with the shared error text set. A failure after the file was opened leaves the
// partly written file in place.
bool write_mesh_file(const Mesh& m, const std::string& name) {
    std::string& error = mesh_state().error_text;
    FILE* f = fopen(platform::resolve_new(name).c_str(), "w");
    if (!f) {
        error = "Couldn't open the file for writting";
        return false;
    }
    bool ok = true;
    // Gathers the results of all writes into ok. The loops below test ok and stop at the first
    // failure instead of formatting the rest of a large mesh.
    auto out = [&](int written) {
        if (written < 0) ok = false;
    };
    // Matches the %ld conversions, as variadic arguments are not converted to the type the format
    // expects.
    auto L = [](int32_t v) { return static_cast<long>(v); };
    out(fprintf(f, "<%s \"%s\">\n\n", "NAME", m.name.c_str()));
    // Counts go out before any entries because the reader refuses a record whose count it has not
    // seen. Optional kinds without entries get no count line.
    out(fprintf(f, "<%s %ld>\n", "NV", L(m.vertex_count())));
    if (m.normal_count() > 0) out(fprintf(f, "<%s %ld>\n", "NN", L(m.normal_count())));
    if (m.texcoord_count() > 0) out(fprintf(f, "<%s %ld>\n", "NTC", L(m.texcoord_count())));
    if (m.colour_count() > 0) out(fprintf(f, "<%s %ld>\n", "NVC", L(m.colour_count())));
    out(fprintf(f, "<%s %ld>\n\n", "NT", L(m.face_count())));
    // The i + 2 bound keeps the last access inside the vector even if its size is not a multiple
    // of 3. %f keeps six decimals, so 0.1234567 is written as 0.123457 and does not read back
    // exactly.
    for (size_t i = 0; ok && i + 2 < m.vertices.size(); i += 3)
        out(fprintf(f, "<%s %f, %f, %f>\n", "V", m.vertices[i], m.vertices[i + 1],
                    m.vertices[i + 2]));
    out(fputs("\n", f));
    for (size_t i = 0; ok && i + 2 < m.normals.size(); i += 3)
        out(fprintf(f, "<%s %f, %f, %f>\n", "N", m.normals[i], m.normals[i + 1], m.normals[i + 2]));
    out(fputs("\n", f));
    for (size_t i = 0; ok && i + 1 < m.texcoords.size(); i += 2)
        out(fprintf(f, "<%s %f, %f>\n", "TC", m.texcoords[i], m.texcoords[i + 1]));
    out(fputs("\n", f));
    if (m.coloured()) {
        for (size_t i = 0; ok && i + 2 < m.colours.size(); i += 3)
            out(fprintf(f, "<%s %f, %f, %f>\n", "VC", m.colours[i], m.colours[i + 1],
                        m.colours[i + 2]));
        out(fputs("\n", f));
    }
    // Decided once for the whole mesh, so every face is written in the same form.
    bool normals = m.normal_count() > 0, texcoords = m.texcoord_count() > 0, colours = m.coloured();
    for (size_t i = 0; ok && i < m.faces.size(); ++i) {
        const Face& t = m.faces[i];
        if (normals && texcoords && colours) {
            out(fprintf(f, "<%s %ld,%ld,%ld,%ld,  %ld,%ld,%ld,%ld,  %ld,%ld,%ld,%ld>\n", "TNTC",
                        L(t.v[0]), L(t.n[0]), L(t.t[0]), L(t.c[0]), L(t.v[1]), L(t.n[1]), L(t.t[1]),
                        L(t.c[1]), L(t.v[2]), L(t.n[2]), L(t.t[2]), L(t.c[2])));
        } else if (int tables = normals + texcoords + colours; tables == 2) {
            // With two of the three kinds present, a is the first list after the vertex index and
            // b the second: normals and colours give TNC, texture coordinates and colours give
            // TTC. The order has to agree with kForms.
            const int32_t* a = normals ? t.n : t.t;
            const int32_t* b = colours ? t.c : t.t;
            const char* word = !colours ? "TNT" : normals ? "TNC" : "TTC";
            out(fprintf(f, "<%s %ld,%ld,%ld, %ld,%ld,%ld, %ld,%ld,%ld>\n", word, L(t.v[0]), L(a[0]),
                        L(b[0]), L(t.v[1]), L(a[1]), L(b[1]), L(t.v[2]), L(a[2]), L(b[2])));
        } else if (tables == 1) {
            const int32_t* a = normals ? t.n : texcoords ? t.t : t.c;
            const char* word = normals ? "TN" : texcoords ? "TT" : "TC";
            out(fprintf(f, "<%s %ld,%ld, %ld,%ld, %ld,%ld>\n", word, L(t.v[0]), L(a[0]), L(t.v[1]),
                        L(a[1]), L(t.v[2]), L(a[2])));
        } else {
            out(fprintf(f, "<%s %ld, %ld, %ld>\n", "T", L(t.v[0]), L(t.v[1]), L(t.v[2])));
        }
    }
    out(fputs("\n", f));
    // Closing flushes buffered output, so a full disk may show up only here. It runs even after an
    // earlier failure, to release the file.
    if (fclose(f) != 0) ok = false;
    platform::forget_listings();  // the file may be new
    if (!ok) error = "Write error";
    return ok;
}

}  // namespace zor::render
