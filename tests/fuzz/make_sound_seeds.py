#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sound (small files of each kind the mixer reads: WAVE
in several layouts and codings (PCM, IMA and Microsoft ADPCM, A-law, mu-law, float,
extensible), AIFF, VOC, a 4-channel MOD, an Ogg Vorbis made with oggenc and a FLAC made
with flac) into corpus/sound beside this script."""
import math
import os
import struct
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))


def sine(n, rate, hz=440.0, peak=8000):
    return [round(peak * math.sin(2 * math.pi * hz * i / rate)) for i in range(n)]


def wave(samples, channels, rate, bits, before_fmt=b"", fmt_tag=1):
    if bits == 8:
        data = bytes((v >> 8) + 128 for v in samples)
    else:
        data = b"".join(struct.pack("<h", v) for v in samples)
    width = channels * bits // 8
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * width, width, bits)
    body = b"WAVE" + before_fmt + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def chunk(tag, payload):
    return tag + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")


def ieee_extended(x):
    # 80-bit float, as AIFF stores its sample rate.
    exponent = int(math.floor(math.log2(x)))
    mantissa = int(x / 2**exponent * 2**63)
    return struct.pack(">HQ", exponent + 16383, mantissa)


def aiff(samples, rate):
    data = b"".join(struct.pack(">h", v) for v in samples)
    comm = struct.pack(">hIh", 1, len(samples), 16) + ieee_extended(rate)
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm
    body += b"SSND" + struct.pack(">III", len(data) + 8, 0, 0) + data
    return b"FORM" + struct.pack(">I", len(body)) + body


def voc(samples, rate):
    data = bytes((v >> 8) + 128 for v in samples)
    head = b"Creative Voice File\x1a" + struct.pack("<HHH", 26, 0x010A, 0x1129)
    block = bytes([1]) + struct.pack("<I", len(data) + 2)[:3] + bytes([256 - 1000000 // rate, 0])
    return head + block + data + b"\0"


def mod():
    # Title, 31 sample headers, orders, "M.K.", one pattern, one looped sample.
    out = b"seed".ljust(20, b"\0")
    square = bytes([64] * 16 + [192] * 16)
    out += b"sq".ljust(22, b"\0") + struct.pack(">HBBHH", len(square) // 2, 0, 64, 0, len(square) // 2)
    out += (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
    out += bytes([1, 127]) + bytes(128) + b"M.K."
    rows = b""
    for row in range(64):
        for ch in range(4):
            if row % 8 == 0 and ch == row // 8 % 4:
                period = (428, 381, 339, 320)[ch]
                rows += bytes([(1 & 0xF0) | (period >> 8), period & 0xFF, (1 & 0x0F) << 4, 0])
            else:
                rows += bytes(4)
    return out + rows + square


def coded_wave(tag, channels, rate, block, bits, extra, data, ext_tag=None):
    # A WAVE file of a coding other than PCM: the format chunk with its extension, a
    # fact chunk, and the data as given. ext_tag wraps the coding in an extensible chunk.
    if ext_tag is not None:
        guid = struct.pack("<H", ext_tag) + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
        extra = struct.pack("<HHI", 22, bits, 3 if channels == 2 else 4) + guid
        tag = 0xFFFE
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits) + extra
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"fact", struct.pack("<I", len(data)))
    body += chunk(b"data", data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ima_adpcm(channels):
    # Blocks of 256 bytes a channel: a 4-byte header per channel, then nibbles.
    block = 256 * channels
    blocks = b""
    for b in range(3):
        head = b"".join(struct.pack("<hBB", 0, 20 + b, 0) for _ in range(channels))
        blocks += head + bytes((i * 37 + b) & 0xFF for i in range(block - len(head)))
    return coded_wave(0x11, channels, 22050, block, 4, struct.pack("<HH", 2, 505), blocks)


def ms_adpcm():
    coefs = [256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232]
    extra = struct.pack("<HHH", 32, 500, 7) + struct.pack("<14h", *coefs)
    block = (struct.pack("<B", 1) + struct.pack("<h", 16) + struct.pack("<h", 100) +
             struct.pack("<h", -100))
    block = block + bytes((i * 53) & 0xFF for i in range(256 - len(block)))
    return coded_wave(2, 1, 22050, 256, 4, extra, block * 3)


def flac():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "t.wav")
        with open(src, "wb") as f:
            f.write(wave([v for v in sine(2205, 22050) for _ in (0, 1)], 2, 22050, 16))
        subprocess.run(["flac", "-s", "-f", "--blocksize=1152", src, "-o", os.path.join(tmp, "t.flac")],
                       check=True)
        with open(os.path.join(tmp, "t.flac"), "rb") as f:
            return f.read()


def ogg():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "t.wav")
        with open(src, "wb") as f:
            f.write(wave([v for v in sine(2205, 22050) for _ in (0, 1)], 2, 22050, 16))
        subprocess.run(["oggenc", "-Q", "-q", "0", src, "-o", os.path.join(tmp, "t.ogg")], check=True)
        with open(os.path.join(tmp, "t.ogg"), "rb") as f:
            return f.read()


stereo = [v for v in sine(441, 44100) for _ in (0, 1)]
seeds = {
    "wave_s16_stereo": wave(stereo, 2, 44100, 16),
    "wave_u8_mono": wave(sine(400, 8000), 1, 8000, 8),
    "wave_list_before_fmt": wave(sine(300, 22050), 1, 22050, 16,
                                 before_fmt=chunk(b"LIST", b"INFOISFT\x06\0\0\0seed\0\0")),
    "wave_adpcm_tag": wave(sine(200, 11025), 1, 11025, 16, fmt_tag=2),
    "aiff_s16_mono": aiff(sine(300, 22050), 22050),
    "voc_u8_mono": voc(sine(400, 8000), 8000),
    "mod_4ch": mod(),
    "ogg_vorbis": ogg(),
    "flac_s16_stereo": flac(),
    "wave_ima_adpcm_mono": ima_adpcm(1),
    "wave_ima_adpcm_stereo": ima_adpcm(2),
    "wave_ms_adpcm": ms_adpcm(),
    "wave_alaw": coded_wave(6, 1, 8000, 1, 8, struct.pack("<H", 0), bytes(range(256)) * 4),
    "wave_mulaw": coded_wave(7, 1, 8000, 1, 8, struct.pack("<H", 0), bytes(range(256)) * 4),
    "wave_float": coded_wave(3, 1, 8000, 4, 32, struct.pack("<H", 0),
                             b"".join(struct.pack("<f", v / 8000) for v in sine(400, 8000))),
    "wave_extensible_pcm": coded_wave(0, 2, 22050, 4, 16, b"",
                                      b"".join(struct.pack("<h", v) for v in sine(800, 22050)),
                                      ext_tag=1),
    "wave_extensible_ima": coded_wave(0, 1, 22050, 256, 4, b"", ima_adpcm(1)[-768:], ext_tag=0x11),
}

out_dir = os.path.join(here, "corpus", "sound")
os.makedirs(out_dir, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)
