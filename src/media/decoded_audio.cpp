// Ogg Vorbis (vorbisfile) and FLAC (libFLAC's stream decoder) decoded from an SDL read
// handle into a 16-bit PCM WAVE file in memory, stopping at the first error.
#include "media/decoded_audio.h"

#include <FLAC/stream_decoder.h>
#include <SDL/SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "media/pcm_wave.h"

namespace zor::media {

namespace {

// A decoded sound being built: the header's room, then interleaved 16-bit samples.
struct Pcm {
    // The caller's vector, filled in place, so it must outlive this object.
    std::vector<unsigned char>& wave;
    // Both stay 0 until a decoder has read the stream's format; 0 channels is how flac_write and
    // finish tell that none came.
    uint32_t rate = 0;
    unsigned channels = 0;
    bool too_big = false;

    // The data size is known only at the end, so zeros hold the header's place until finish fills
    // it in. Anything the vector held before is dropped.
    explicit Pcm(std::vector<unsigned char>& w) : wave(w) { wave.assign(kWaveHeaderSize, 0); }

    // Room for n more bytes; false (and too_big) past the limit.
    bool fits(size_t n) {
        // The constructor put the header's room in, so the subtraction cannot wrap; the limit
        // counts sample bytes alone.
        if (wave.size() - kWaveHeaderSize + n > kMaxDecodedBytes) too_big = true;
        return !too_big;
    }
    // Low byte first, as WAVE stores PCM: -2 becomes FE FF.
    void push16(int v) {
        wave.push_back(static_cast<unsigned char>(v & 0xff));
        wave.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
    }
    // Turns the collected samples into a complete WAVE file. A sound cut short by damage still
    // succeeds with what came before it, but one past the limit fails as a whole.
    bool finish(const char* what) {
        if (too_big) {
            SDL_SetError("%s: decodes to more than %u MiB", what,
                         static_cast<unsigned>(kMaxDecodedBytes >> 20));
            return false;
        }
        const size_t frame = size_t{channels} * 2;
        size_t bytes = wave.size() - kWaveHeaderSize;
        // Also keeps the remainder below from dividing by zero when no format was ever read.
        if (channels == 0 || bytes < frame) {
            SDL_SetError("%s: no sound could be decoded", what);
            return false;
        }
        // Drops a frame that was cut off: in stereo a frame is 4 bytes, so 4098 bytes become 4096.
        bytes -= bytes % frame;
        wave.resize(kWaveHeaderSize + bytes);
        put_wave_header(wave.data(), rate, channels, 16, static_cast<uint32_t>(bytes));
        return true;
    }
};

// ---- Ogg Vorbis ----

size_t vorbis_read(void* dst, size_t size, size_t count, void* rw) {
    if (size == 0 || count == 0) return 0;
    // SDL_RWread takes int sizes, so the count is capped to keep size times count within INT_MAX;
    // a short read is allowed here.
    const size_t most = INT_MAX / size;
    const int n = SDL_RWread(static_cast<SDL_RWops*>(rw), dst, static_cast<int>(size),
                             static_cast<int>(std::min(count, most)));
    // A negative result would become a huge size_t, so an error is given as 0 items.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

bool decode_vorbis(SDL_RWops* rw, Pcm& pcm) {
    OggVorbis_File vf;
    // Read straight through, as a stream that cannot seek: no searching the file for
    // links and their lengths, which a damaged file could make a long way round.
    const ov_callbacks io{vorbis_read, nullptr, nullptr, nullptr};
    // The last null callback is the close: ov_clear leaves rw open, and closing it stays with the
    // caller.
    if (ov_open_callbacks(rw, &vf, nullptr, 0, io) != 0) {
        SDL_SetError("Ogg Vorbis: not a Vorbis stream, or its headers are damaged");
        return false;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->channels > 255 || info->rate <= 0 ||
        info->rate > INT_MAX) {
        ov_clear(&vf);
        SDL_SetError("Ogg Vorbis: impossible stream format");
        return false;
    }
    pcm.rate = static_cast<uint32_t>(info->rate);
    pcm.channels = static_cast<unsigned>(info->channels);
    int first_link = -1;
    char buf[8192];
    for (;;) {
        int link = 0;
        // Asks for little-endian, 2-byte, signed samples, which is the WAVE layout, so the bytes
        // can be appended unchanged. The result counts bytes, not samples.
        const long got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &link);
        // The end, or a damaged packet: the decoder's state after an error is not to
        // be trusted, so nothing more is decoded.
        if (got <= 0) break;
        if (first_link < 0) first_link = link;
        if (link != first_link) {
            const vorbis_info* now = ov_info(&vf, link);
            if (!now || now->rate != info->rate || now->channels != info->channels) break;
        }
        if (!pcm.fits(static_cast<size_t>(got))) break;
        pcm.wave.insert(pcm.wave.end(), buf, buf + got);
    }
    ov_clear(&vf);
    return pcm.finish("Ogg Vorbis");
}

// ---- FLAC ----

struct FlacClient {
    SDL_RWops* rw;
    Pcm& pcm;
    // Set by the callbacks and read by decode_flac's loop, which stops on it.
    bool damaged = false;
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                        size_t* bytes, void* c) {
    SDL_RWops* rw = static_cast<FlacClient*>(c)->rw;
    const int n = *bytes > 0 ? SDL_RWread(rw, buffer, 1, static_cast<int>(std::min<size_t>(*bytes, INT_MAX))) : 0;
    *bytes = n > 0 ? static_cast<size_t>(n) : 0;
    // A failed read looks like the end of the stream too, so the frames decoded before it are
    // kept.
    return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                       : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

void flac_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* c) {
    auto* client = static_cast<FlacClient*>(c);
    // The block's data is a union, so stream_info may be read only for this type.
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    client->pcm.rate = m->data.stream_info.sample_rate;
    client->pcm.channels = m->data.stream_info.channels;
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* c) {
    auto* client = static_cast<FlacClient*>(c);
    Pcm& pcm = client->pcm;
    const FLAC__FrameHeader& h = frame->header;
    // A frame unlike the stream information (or with none before it) ends the sound.
    if (pcm.channels == 0 || h.channels != pcm.channels || h.sample_rate != pcm.rate ||
        h.bits_per_sample < 4 || h.bits_per_sample > 32) {
        client->damaged = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const size_t bytes = size_t{h.blocksize} * h.channels * 2;
    // fits has set too_big by now, which makes finish report the size instead of returning a
    // shortened sound.
    if (!pcm.fits(bytes)) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    pcm.wave.reserve(pcm.wave.size() + bytes);
    const unsigned bits = h.bits_per_sample;
    // The decoder hands over one array per channel; WAVE wants them interleaved, so the channel
    // loop is the inner one.
    for (unsigned i = 0; i < h.blocksize; ++i) {
        for (unsigned ch = 0; ch < h.channels; ++ch) {
            const int64_t s = buffer[ch][i];
            // Scales any depth to 16 bits: a 24-bit 0x123456 is shifted right by 8 to 0x1234, an
            // 8-bit -3 is multiplied by 256 to -768. Multiplying avoids left-shifting a negative
            // value.
            pcm.push16(static_cast<int>(bits >= 16 ? s >> (bits - 16) : s * (int64_t{1} << (16 - bits))));
        }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// This callback has no result with which to stop the decoder, which would otherwise look for the
// next good frame and go on; the flag ends the loop instead.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* c) {
    static_cast<FlacClient*>(c)->damaged = true;
}

bool decode_flac(SDL_RWops* rw, Pcm& pcm) {
    FLAC__StreamDecoder* dec = FLAC__stream_decoder_new();
    if (!dec) {
        SDL_SetError("FLAC: out of memory");
        return false;
    }
    FlacClient client{rw, pcm};
    // The null callbacks are seek, tell, length and end-of-file: the stream is read once, front to
    // back.
    bool ok = FLAC__stream_decoder_init_stream(dec, flac_read, nullptr, nullptr, nullptr, nullptr,
                                               flac_write, flac_metadata, flac_error,
                                               &client) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    // Frame by frame, so that the first damaged frame ends the sound where it is.
    while (ok && !client.damaged && !pcm.too_big) {
        // One call handles a single metadata block or a single audio frame, calling the callbacks
        // above before it returns.
        if (!FLAC__stream_decoder_process_single(dec)) break;
        // At the end of the stream the call above still reports success, so without this check the
        // loop would not end.
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(dec);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
    }
    FLAC__stream_decoder_delete(dec);
    if (!ok) {
        SDL_SetError("FLAC: the decoder could not start");
        return false;
    }
    return pcm.finish("FLAC");
}

}  // namespace

// Looks at the first four bytes and puts the position back. "OggS" marks any Ogg file, so one
// holding another codec is also reported as kOggVorbis and then fails in decode_vorbis.
Coded coded_kind(SDL_RWops* rw) {
    if (!rw) return Coded::kNone;
    const int at = SDL_RWtell(rw);
    if (at < 0) return Coded::kNone;
    unsigned char head[4];
    Coded kind = Coded::kNone;
    // One item of 4 bytes: a file shorter than that gives 0 and stays kNone.
    if (SDL_RWread(rw, head, 4, 1) == 1) {
        if (memcmp(head, "OggS", 4) == 0) kind = Coded::kOggVorbis;
        if (memcmp(head, "fLaC", 4) == 0) kind = Coded::kFlac;
    }
    // Whoever reads next, a decoder here or the mixer, must find the signature again.
    SDL_RWseek(rw, at, RW_SEEK_SET);
    return kind;
}

// Leaves rw open, and at no particular position, whether or not it succeeds.
bool decode_to_wave(SDL_RWops* rw, Coded kind, std::vector<unsigned char>& wave) {
    Pcm pcm(wave);
    bool ok = false;
    if (kind == Coded::kOggVorbis) ok = decode_vorbis(rw, pcm);
    if (kind == Coded::kFlac) ok = decode_flac(rw, pcm);
    // Removes the header's room and any partial samples, so a failure, or kNone as the kind,
    // leaves the vector empty.
    if (!ok) wave.clear();
    return ok;
}

}  // namespace zor::media
