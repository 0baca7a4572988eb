#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/), small hand-made inputs
that reach each input's cases; the fuzzer grows its own corpus from them in the build folder.

Texts are UTF-16LE; a target that also takes a time of day reads it from two leading bytes
(minute of the day, big-endian), the time dialog one leading byte saying where the hour ends.
The seeds named regression_* are not written here: they are inputs that once found a fault,
kept as the fuzzer found them.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def utf16(text):
    return text.encode("utf-16-le", "surrogatepass")


def at(hour, minute):
    return struct.pack(">H", hour * 60 + minute)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as seed:
        seed.write(data)


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def wave(fmt_body, data, riff_size=None, data_size=None, tag=b"RIFF"):
    data_chunk = b"data" + struct.pack("<I", len(data) if data_size is None else data_size) + data
    body = b"WAVE" + chunk(b"fmt ", fmt_body) + data_chunk
    return tag + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def pcm_format(code, channels, rate, bits, extra=b""):
    # Out-of-range counts keep only what their fields can hold, as a broken file would.
    align = max(1, channels * bits // 8)
    return struct.pack("<HHIIHH", code, channels, rate, (rate * align) & 0xFFFFFFFF,
                       align & 0xFFFF, bits) + extra


def tone(count, channels=1):
    return b"".join(struct.pack("<h", (i % 20 - 10) * 1500) * channels for i in range(count))


def conversions():
    for name, text in [("time", "7:5"), ("seconds", "23:59:59"), ("padded", " 12 : 3 "),
                       ("negative", "-5"), ("plus", "+7"), ("overflow", "2147483648"),
                       ("arabic_digits", "\u0663:\u0664"), ("unset", "???"), ("hour24", "24:0"),
                       ("second60", "7:5:60"), ("empty", ""), ("lone_surrogate", "\ud800:1"),
                       ("fullwidth", "\uff17:\uff15"), ("four_fields", "1:2:3:4")]:
        write("fuzz_conversions", name, utf16(text) + (struct.pack("<ii", -2**31, 59)
                                                       if name == "overflow" else b""))


def minutes_argument():
    for name, now, text in [("15_at_10_50", at(10, 50), "15"), ("15_at_23_50", at(23, 50), "15"),
                            ("abc", at(10, 0), "abc"), ("zero", at(10, 0), "0"),
                            ("low_bits_zero", at(10, 0), "65536"), ("negative", at(10, 0), "-5"),
                            ("day_less_one", at(10, 0), "1439"), ("a_day", at(10, 0), "1440"),
                            ("padded", at(10, 59), " 1 "), ("hour", at(0, 0), "60"),
                            ("blanks", at(12, 0), "   "), ("arabic", at(9, 9), "\u0661\u0665")]:
        write("fuzz_minutes_argument", name, now + utf16(text))


def alarm_time():
    # The tick's time, the arming's time, then the flags: 1 a shutdown timer, 2 the tick a day on.
    def armed(tick, at_arming, flags=0):
        return tick + at_arming + bytes([flags])

    for name, now, text in [("match", at(7, 5), "7:5"), ("unset", at(7, 5), "???"),
                            ("leading_zero", at(7, 5), "07:05"), ("seconds", at(7, 5), "7:5:30"),
                            ("other_minute", at(7, 5), "7:6"), ("midnight", at(0, 0), "0:0"),
                            ("minute_60", at(11, 0), "10:60"), ("blank_fields", at(7, 5), " 7 : 5 "),
                            ("sign", at(7, 5), "+7:5")]:
        write("fuzz_alarm_time", name, armed(now, now) + utf16(text))
    for name, tick, at_arming, flags in [
            ("late_1", at(7, 6), at(7, 0), 0), ("late_30", at(7, 35), at(7, 0), 0),
            ("late_31", at(7, 36), at(7, 0), 0), ("backward", at(7, 0), at(7, 30), 0),
            ("armed_after", at(7, 10), at(7, 8), 0), ("next_day", at(0, 10), at(23, 50), 2),
            ("shutdown_on_time", at(7, 5), at(7, 0), 1), ("shutdown_late", at(7, 6), at(7, 0), 1),
            ("shutdown_a_day_on", at(7, 30), at(7, 0), 3)]:
        write("fuzz_alarm_time", name, armed(tick, at_arming, flags) + utf16("7:5"))


def time_dialog():
    for name, hour, minute in [("seven_five", "7", "5"), ("wrap", "24", "60"),
                               ("bad_hour", "25", "1"), ("bad_minute", "1", "61"),
                               ("empty_minute", "7", ""), ("both_bad", "99", "99"),
                               ("blanks", " 7", "5 "), ("letters", "a", "b"),
                               ("arabic", "\u0667", "\u0665")]:
        write("fuzz_time_dialog", name, bytes([len(hour)]) + utf16(hour + minute))


def tray_tip():
    clef = "\U0001d11e"
    for name, text in [("title", "Zumbeta"), ("eighty", "x" * 80), ("empty", ""),
                       ("pair_across_cut", "a" * 62 + clef + "b"), ("pair_before_cut", "a" * 61 + clef),
                       ("zero_inside", "Zum\0beta"), ("lone_high_at_end", "a" * 62 + "\ud800")]:
        write("fuzz_tray_tip", name, utf16(text))


def sound_file():
    target = "fuzz_sound_file"
    write(target, "pcm16_mono", wave(pcm_format(1, 1, 8000, 16), tone(100)))
    write(target, "pcm16_stereo", wave(pcm_format(1, 2, 44100, 16), tone(50, 2)))
    write(target, "pcm8", wave(pcm_format(1, 1, 11025, 8), bytes(range(0, 256, 2))))
    write(target, "float32", wave(pcm_format(3, 1, 8000, 32), struct.pack("<32f", *[0.25] * 32)))
    write(target, "mulaw", wave(pcm_format(7, 1, 8000, 8), bytes(range(128))))
    write(target, "alaw", wave(pcm_format(6, 1, 8000, 8), bytes(range(128, 256))))
    ima = struct.pack("<HHIIHHHH", 0x11, 1, 8000, 4055, 256, 4, 2, 505)
    write(target, "ima_adpcm", wave(ima, bytes(256)))
    extensible = pcm_format(0xFFFE, 2, 8000, 16, struct.pack("<HHI", 22, 16, 3) +
                            bytes.fromhex("0100000000001000800000aa00389b71"))
    write(target, "extensible", wave(extensible, tone(40, 2)))
    write(target, "zero_channels", wave(pcm_format(1, 0, 8000, 16), tone(50)))
    write(target, "many_channels", wave(pcm_format(1, 1024, 8000, 16), tone(100)))
    write(target, "huge_channels", wave(pcm_format(1, 65535, 8000, 16), tone(50)))
    write(target, "zero_rate", wave(pcm_format(1, 1, 0, 16), tone(50)))
    write(target, "huge_rate", wave(pcm_format(1, 1, 0x7FFFFFFF, 16), tone(50)))
    write(target, "huge_sizes", wave(pcm_format(1, 1, 8000, 16), tone(50), 0xFFFFFFF0, 0xFFFFFFF0))
    write(target, "truncated", wave(pcm_format(1, 1, 8000, 16), tone(100))[:60])
    write(target, "rf64", wave(pcm_format(1, 1, 8000, 16), tone(50), 0xFFFFFFFF, tag=b"RF64"))
    aiff_common = struct.pack(">hIh", 1, 100, 16) + bytes.fromhex("400CFA00000000000000")
    aiff_body = b"AIFF" + chunk(b"COMM", aiff_common) + chunk(
        b"SSND", bytes(8) + b"".join(struct.pack(">h", (i % 20 - 10) * 1500) for i in range(100)))
    write(target, "aiff", b"FORM" + struct.pack(">I", len(aiff_body)) + aiff_body)
    au = b".snd" + struct.pack(">IIIII", 24, 200, 3, 8000, 1) + tone(100)
    write(target, "au", au)
    write(target, "text_named_wav", b"not a sound at all, only a name\n" * 4)


if __name__ == "__main__":
    conversions()
    minutes_argument()
    alarm_time()
    time_dialog()
    tray_tip()
    sound_file()
