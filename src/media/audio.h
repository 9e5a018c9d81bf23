// Sound effects and music through the mixer: the audio device, the sound and music
// stores indexed by resource number, and the script commands that load, play, stop,
// free them and set their volumes.
#pragma once

#include <SDL/SDL_mixer.h>

#include <string>
#include <vector>

#include "core/commands.h"

namespace zor::media {

// The mixer's output as opened at start-up; afterwards what the mixer reports.
struct Device {
    bool on = false;  // audio on: the device is open and the commands are audible
    int frequency = 44100;
    Uint16 format = AUDIO_S16LSB;
    int channels = 2;
};

// A loaded sound: decoded whole into memory, with the channel it was last started on.
struct SoundSlot {
    bool loaded = false;
    Mix_Chunk* chunk = nullptr;
    int channel = 0;  // -1 when no channel was free
};

// A loaded music: streamed by the mixer from its file or archive entry while it plays
// (Ogg Vorbis and FLAC music from the WAVE file they were decoded into at loading).
struct MusicSlot {
    bool loaded = false;
    Mix_Music* music = nullptr;
};

// Sounds and music, per resource number; grown as resource numbers are used.
struct AudioState {
    std::vector<SoundSlot> sounds;
    std::vector<MusicSlot> musics;
    // The music whose extra plays the mixer's loop count cannot express (see
    // play_music) and how many plays of it are left. Read by the mixer's thread in its
    // music-finished hook; written only while the audio is locked.
    Mix_Music* repeating = nullptr;
    int repeats_left = 0;
};

Device& device();
AudioState& audio();

// Frees every loaded sound and music and empties every slot; the device stays as it
// is (start-up and the in-process test harness).
void reset();

// Opens the device at 44100 Hz, signed 16-bit little-endian, stereo, 4096-sample
// chunks. On failure writes the warning to standard error and leaves audio off.
// Returns whether audio is on.
bool open_device();

// Halts and frees everything, then closes the mixer if it is open (quit sequence).
void close_device();

// Releases the sound or music of a resource number (closing a procedure scope).
void release_sound(int number);
void release_music(int number);

// Plays music n times (0: without end) on the single music channel. Returns the
// mixer's result (-1 on failure).
int play_music(Mix_Music* music, int times);

// Decodes a whole sound from src and closes src. Null when src is null, is a file
// of a format the mixer cannot take safely (wave_check.h), or cannot be decoded.
// Creative Voice, Ogg Vorbis and FLAC files are decoded by our own readers (voc.h,
// decoded_audio.h), everything else by the mixer.
// Needs the device open.
Mix_Chunk* load_chunk(SDL_RWops* src);

// Opens music streamed from src: the music keeps src and closes it when it is freed;
// on failure src is closed at once. Null as for load_chunk. Ogg Vorbis and FLAC music
// is decoded whole here first (decoded_audio.h), and the mixer streams the PCM.
Mix_Music* load_music(SDL_RWops* src);

// The loop count the mixer is given for n plays of a sound.
int sound_loops(int times);

extern const core::CommandTable kSoundCommands;

}  // namespace zor::media
