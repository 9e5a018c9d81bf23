// The script commands of sound and music: LOAD_, DELETE_, PLAY_ and STOP_SOUND and
// _MUSIC, the two volumes and SET_AUDIO_FREQUENCY. SOUND and MUSIC variables name a
// resource number; the sound or music itself lives in this subsystem's stores.
#include <SDL/SDL.h>

#include <algorithm>
#include <climits>

#include "archive/archive.h"
#include "archive/resource_load.h"
#include "core/errors.h"
#include "core/reader.h"
#include "core/vars.h"
#include "media/audio.h"
#include "platform/disk_names.h"

namespace zor::media {

namespace {

constexpr int kMixerChannels = 8;

// A variable name parameter: raw mode, resolved.
std::string name_text() {
    core::resolve_into_param_text(core::param_text(core::kModeRaw));
    return core::state().rd.ptext;
}

// A file name parameter.
std::string file_text() {
    return core::resolve_string(core::raw_param());
}

// A numeric parameter truncated toward zero to an int; values past the int range stay at
// its ends and NaN gives 0.
int int_param() {
    long v = core::trunc_to_long(core::number_param().value);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// The variable a SOUND or MUSIC parameter names.
struct Named {
    std::string name;
    core::Slot* slot;
};

Named lookup(int kind) {
    std::string name = name_text();
    int index = core::resource_lookup(kind, name);
    return Named{name, &core::var(kind, index)};
}

template <typename Slot>
Slot& store_slot(std::vector<Slot>& store, int number) {
    // Resource numbers are slot indices, below the table capacity.
    size_t i = static_cast<size_t>(std::clamp(number, 0, core::kTableCapacity - 1));
    if (store.size() <= i) store.resize(i + 1);
    return store[i];
}

SoundSlot& sound_of(const Named& v) {
    return store_slot(audio().sounds, v.slot->resource);
}
MusicSlot& music_of(const Named& v) {
    return store_slot(audio().musics, v.slot->resource);
}

// The variable owns what was just loaded into it, unless it refers to another's.
void mark_loaded(core::Slot& slot) {
    if (slot.rstate == 0) slot.rstate = 1;
}
void mark_empty(core::Slot& slot) {
    if (slot.rstate == 1) slot.rstate = 0;
}

// The volume the mixer gets for a percentage: v * 128 / 100, truncated toward zero.
// The mixer itself keeps the result within 0 ... 128 (a negative one changes nothing).
int volume_of(int percent) {
    long long v = static_cast<long long>(percent) * MIX_MAX_VOLUME / 100;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Frees a loaded sound's chunk (DELETE_SOUND and the start of LOAD_SOUND).
void free_sound(SoundSlot& s) {
    if (device().on) {
        if (!s.chunk) {
            s = SoundSlot{};
            core::recoverable("Error: The sound to free is not loaded.\n");
            return;
        }
        Mix_FreeChunk(s.chunk);  // halts the channels that play it
    }
    s = SoundSlot{};
}

void free_music(MusicSlot& m) {
    if (m.music) {
        SDL_LockAudio();
        AudioState& a = audio();
        if (a.repeating == m.music) {
            a.repeating = nullptr;
            a.repeats_left = 0;
        }
        SDL_UnlockAudio();
        Mix_FreeMusic(m.music);
    }
    m = MusicSlot{};
}

// The file to decode: the archive's stream, else the file on disk; null when there is
// none.
SDL_RWops* source(archive::RWopsPtr rw, const std::string& file) {
    if (rw) return rw.release();
    return platform::open_resolved(
        file, [](const std::string& name) { return SDL_RWFromFile(name.c_str(), "rb"); });
}

// The read stream of a resource: in archive mode the archive entry or disk file found
// for the name; null otherwise, or when nothing was found (after its message, when error
// catching lets the load go on). `failed` tells whether that message was raised.
archive::RWopsPtr open_resource(const std::string& file, archive::ResourceKind kind, bool& failed) {
    failed = false;
    if (!archive::archive_mode()) return nullptr;
    archive::Resource r = archive::load_resource(file, kind);
    if (!r.rwops) failed = true;
    return std::move(r.rwops);
}

void cmd_load_sound() {
    core::count_check(2);
    Named v = lookup(core::kSound);
    SoundSlot& s = sound_of(v);
    if (s.loaded) {
        mark_empty(*v.slot);
        free_sound(s);
    }
    std::string file = file_text();
    bool failed;
    archive::RWopsPtr rw = open_resource(file, archive::ResourceKind::Sound, failed);
    Mix_Chunk* chunk = nullptr;
    if (device().on) {
        chunk = load_chunk(source(std::move(rw), file));
        if (!chunk) {
            core::recoverable("Error: Couldn't load sound '%s'.\n", file.c_str());
            return;
        }
    }
    s.chunk = chunk;
    s.channel = 0;
    if (!failed) {
        s.loaded = true;
        mark_loaded(*v.slot);
    } else if (chunk) {
        // Nothing was found to load; a chunk cannot come of it, but keep nothing stray.
        Mix_FreeChunk(chunk);
        s = SoundSlot{};
    }
}

void cmd_load_music() {
    core::count_check(2);
    Named v = lookup(core::kMusic);
    MusicSlot& m = music_of(v);
    if (m.loaded) {
        mark_empty(*v.slot);
        free_music(m);
    }
    std::string file = file_text();
    bool failed;
    archive::RWopsPtr rw = open_resource(file, archive::ResourceKind::Music, failed);
    Mix_Music* music = nullptr;
    if (device().on) {
        // Music is streamed while it plays: the mixer keeps the stream and closes it
        // when the music is freed.
        music = load_music(source(std::move(rw), file));
        if (!music) {
            core::recoverable("Error: Couldn't load music '%s'\n", file.c_str());
            return;
        }
    }
    m.music = music;
    if (!failed) {
        m.loaded = true;
        mark_loaded(*v.slot);
    } else if (music) {
        Mix_FreeMusic(music);
        m = MusicSlot{};
    }
}

void cmd_delete_sound() {
    core::count_check(1);
    Named v = lookup(core::kSound);
    SoundSlot& s = sound_of(v);
    if (!s.loaded) return;
    mark_empty(*v.slot);
    free_sound(s);
}

void cmd_delete_music() {
    core::count_check(1);
    Named v = lookup(core::kMusic);
    MusicSlot& m = music_of(v);
    if (!m.loaded) return;
    mark_empty(*v.slot);
    free_music(m);
}

void cmd_play_sound() {
    core::count_check(2);
    Named v = lookup(core::kSound);
    int times = int_param();
    SoundSlot& s = sound_of(v);
    if (!s.loaded) core::fatal("Error: SOUND variable %s is empty\n", v.name.c_str());
    if (!device().on) return;
    if (!s.chunk) {
        core::recoverable("Error: Sound variable not defined.\n");
        return;
    }
    // A sound never plays twice at once: playing it again restarts it.
    for (int c = 0; c < kMixerChannels; ++c)
        if (Mix_GetChunk(c) == s.chunk) Mix_HaltChannel(c);
    s.channel = Mix_PlayChannelTimed(-1, s.chunk, sound_loops(times), -1);
}

void cmd_stop_sound() {
    core::count_check(1);
    Named v = lookup(core::kSound);
    SoundSlot& s = sound_of(v);
    if (!s.loaded) core::fatal("Error: SOUND variable %s is empty\n", v.name.c_str());
    if (device().on && s.chunk && s.channel >= 0 && s.channel < kMixerChannels &&
        Mix_GetChunk(s.channel) == s.chunk)
        Mix_HaltChannel(s.channel);
}

void cmd_play_music() {
    core::count_check(2);
    Named v = lookup(core::kMusic);
    int times = int_param();
    MusicSlot& m = music_of(v);
    if (!m.loaded) core::fatal("Error: MUSIC variable %s is empty\n", v.name.c_str());
    if (!device().on) return;
    if (!m.music) {
        core::recoverable("Error: Music variable not defined.\n");
        return;
    }
    play_music(m.music, times);
}

void cmd_stop_music() {
    core::count_check(0);
    SDL_LockAudio();
    audio().repeating = nullptr;
    audio().repeats_left = 0;
    SDL_UnlockAudio();
    Mix_HaltMusic();
}

void cmd_set_sound_volume() {
    core::count_check(1);
    int percent = int_param();
    if (device().on) Mix_Volume(-1, volume_of(percent));
}

void cmd_set_music_volume() {
    core::count_check(1);
    int percent = int_param();
    if (device().on) Mix_VolumeMusic(volume_of(percent));
}

void cmd_set_audio_frequency() {
    // The device keeps the format it was opened with; the value is only evaluated.
    core::count_check(1);
    core::number_param();
}

const core::CommandDef kDefs[] = {
    {"LOAD_SOUND", cmd_load_sound},
    {"LOAD_MUSIC", cmd_load_music},
    {"DELETE_SOUND", cmd_delete_sound},
    {"DELETE_MUSIC", cmd_delete_music},
    {"PLAY_SOUND", cmd_play_sound},
    {"STOP_SOUND", cmd_stop_sound},
    {"PLAY_MUSIC", cmd_play_music},
    {"STOP_MUSIC", cmd_stop_music},
    {"SET_SOUND_VOLUME", cmd_set_sound_volume},
    {"SET_MUSIC_VOLUME", cmd_set_music_volume},
    {"SET_AUDIO_FREQUENCY", cmd_set_audio_frequency},
};

}  // namespace

const core::CommandTable kSoundCommands = core::table_of(kDefs);

}  // namespace zor::media
