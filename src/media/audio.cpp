// The audio device, the stores of loaded sounds and music, and how a number of plays
// becomes the mixer's loop counts.
#include "media/audio.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "archive/stream.h"
#include "media/decoded_audio.h"
#include "media/voc.h"
#include "media/wave_check.h"

namespace zor::media {

namespace {

Device g_device;
AudioState g_audio;

// The mixer's music-finished hook, on the mixer's thread with the audio locked (or on
// the script's thread inside a mixer call that holds the lock): starts the next of the
// plays that the loop count could not express.
void on_music_finished() {
    AudioState& a = g_audio;
    if (a.repeats_left <= 0 || !a.repeating) return;
    --a.repeats_left;
    Mix_PlayMusic(a.repeating, 0);
}

// Forgets any pending extra plays; called before the music channel is changed.
void cancel_repeats_locked() {
    g_audio.repeating = nullptr;
    g_audio.repeats_left = 0;
}

}  // namespace

Device& device() {
    return g_device;
}
AudioState& audio() {
    return g_audio;
}

void release_sound(int number) {
    AudioState& a = g_audio;
    if (number < 0 || static_cast<size_t>(number) >= a.sounds.size()) return;
    SoundSlot& s = a.sounds[static_cast<size_t>(number)];
    // Freeing a chunk halts every channel that plays it.
    if (s.chunk) Mix_FreeChunk(s.chunk);
    s = SoundSlot{};
}

void release_music(int number) {
    AudioState& a = g_audio;
    if (number < 0 || static_cast<size_t>(number) >= a.musics.size()) return;
    MusicSlot& m = a.musics[static_cast<size_t>(number)];
    if (m.music) {
        SDL_LockAudio();
        if (a.repeating == m.music) cancel_repeats_locked();
        SDL_UnlockAudio();
        Mix_FreeMusic(m.music);
    }
    m = MusicSlot{};
}

void reset() {
    AudioState& a = g_audio;
    if (g_device.on) {
        SDL_LockAudio();
        cancel_repeats_locked();
        SDL_UnlockAudio();
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
    }
    for (size_t i = 0; i < a.sounds.size(); ++i) release_sound(static_cast<int>(i));
    for (size_t i = 0; i < a.musics.size(); ++i) release_music(static_cast<int>(i));
    a = AudioState{};
    if (g_device.on) {
        // Back to the mixer's start-up volumes.
        Mix_Volume(-1, MIX_MAX_VOLUME);
        Mix_VolumeMusic(MIX_MAX_VOLUME);
    }
}

bool open_device() {
    Device& d = g_device;
    if (d.on) return true;
    d = Device{};
    if (Mix_OpenAudio(d.frequency, d.format, d.channels, 4096) != 0) {
        fprintf(stderr, "Warning: Couldn't set %d Hz 16-bit audio\n- Reason: %s\n", d.frequency,
                SDL_GetError());
        return false;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels)) {
        d.frequency = frequency;
        d.format = format;
        d.channels = channels;
    }
    Mix_HookMusicFinished(on_music_finished);
    d.on = true;
    return true;
}

void close_device() {
    // Without a device the stores hold no sound or music to free.
    if (!g_device.on) return;
    reset();
    Mix_HookMusicFinished(nullptr);
    Mix_CloseAudio();
    g_device = Device{};
}

namespace {

enum class OwnDecoder { kNone, kDecoded, kFailed };

// Sounds of the formats read here rather than by the mixer (Creative Voice, and for
// music too Ogg Vorbis and FLAC) decoded into `wave`; kNone for any other format.
OwnDecoder decode_here(SDL_RWops* src, bool music, std::vector<unsigned char>& wave) {
    if (!music && is_voc(src)) return voc_to_wave(src, wave) ? OwnDecoder::kDecoded : OwnDecoder::kFailed;
    const Coded kind = coded_kind(src);
    if (kind == Coded::kNone) return OwnDecoder::kNone;
    return decode_to_wave(src, kind, wave) ? OwnDecoder::kDecoded : OwnDecoder::kFailed;
}

}  // namespace

Mix_Chunk* load_chunk(SDL_RWops* src) {
    if (!src) return nullptr;
    std::vector<unsigned char> wave;
    const OwnDecoder own = decode_here(src, false, wave);
    if (own == OwnDecoder::kFailed) {
        SDL_RWclose(src);
        return nullptr;
    }
    if (own == OwnDecoder::kDecoded) {
        // The mixer loads the WAVE file and converts it into a chunk of its own before
        // the memory goes.
        SDL_RWclose(src);
        src = SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
        if (!src) return nullptr;
    }
    if (!sound_format_ok(src, g_device.frequency, g_device.channels, true)) {
        SDL_RWclose(src);
        return nullptr;
    }
    return Mix_LoadWAV_RW(src, 1);
}

Mix_Music* load_music(SDL_RWops* src) {
    if (!src) return nullptr;
    std::vector<unsigned char> wave;
    const OwnDecoder own = decode_here(src, true, wave);
    if (own == OwnDecoder::kFailed) {
        SDL_RWclose(src);
        return nullptr;
    }
    Mix_MusicType type = MUS_NONE;
    if (own == OwnDecoder::kDecoded) {
        // The mixer streams the decoded WAVE file from memory that its read handle
        // shares, freed when the music is freed and the handle closed.
        SDL_RWclose(src);
        archive::Stream memory;
        memory.size = static_cast<int64_t>(wave.size());
        memory.buffer = std::make_shared<const archive::Bytes>(std::move(wave));
        src = archive::stream_rwops(&memory).release();
        if (!src) return nullptr;
        type = MUS_WAV;
    }
    if (!sound_format_ok(src, g_device.frequency, g_device.channels, false)) {
        SDL_RWclose(src);
        return nullptr;
    }
    // The mixer closes the stream on failure as well (freesrc 1).
    return Mix_LoadMUSType_RW(src, type, 1);
}

int sound_loops(int times) {
    // n plays are n - 1 repeats; 0 (and below) repeats without end.
    return times <= 0 ? -1 : times - 1;
}

int play_music(Mix_Music* music, int times) {
    // The mixer plays music once for a loop count of 0 or 1, and c + 1 times for a
    // count c of 2 or more: two plays have no count of their own, so they are one play
    // and one more started by the music-finished hook. 0 (and below) plays without end.
    int loops = times <= 0 ? -1 : times == 1 ? 0 : times == 2 ? 0 : times - 1;
    // One locked region: the old music cannot finish, and the hook cannot run, between
    // setting the pending plays and starting the new music.
    SDL_LockAudio();
    cancel_repeats_locked();
    int result = Mix_PlayMusic(music, loops);
    if (result == 0 && times == 2) {
        g_audio.repeating = music;
        g_audio.repeats_left = 1;
    }
    SDL_UnlockAudio();
    return result;
}

}  // namespace zor::media
