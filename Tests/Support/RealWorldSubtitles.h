/*
 * Builds a table of small subtitle files as raw bytes, each beside the encoding, first text and
 * message expected from reading it. The legacy encodings are spelled out as byte escapes, while
 * the UTF-16 and UTF-32 rows are encoded from one shared text by a small encoder. Nothing here
 * reads or writes a file: a test takes a row, stores its bytes under its name and compares what
 * comes out. Two rows must be refused, and they are marked by an empty encoding.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

/// One tiny subtitle file per way real files are messy, with what a reader must make of it:
/// shared by the loader's tests and the command line's.
namespace TalvoKit::Testing::RealWorldSubtitles {

// The rows fill these fields by position, and all but the first are plain strings too, so a
// swapped pair still compiles and only shows up as a wrong expectation.
struct Shape {
    std::string quirk;
    /// The file's name, which gives its format.
    std::string name;
    // The exact content, often invalid as UTF-8 and with zero bytes in the wide rows, so it must
    // be written in binary by its size and not as a C string.
    std::string bytes;
    /// The encoding it must be read in; empty for a file that must be refused.
    std::string encoding;
    /// The first translatable text as it must come out (ASS codes protected).
    std::string firstText;
    /// A piece of the warning (or, for a refused file, of the refusal) that must be said.
    std::string said;
};

/// Code points written as UTF-16 (`width` 2) or UTF-32 (`width` 4), with or without the mark.
inline std::string wide(const std::u32string& text, int width, bool littleEndian, bool mark) {
    // The mark is put in as an ordinary first code point, so it gets the same width and byte order
    // as the text after it.
    std::u32string units = mark ? U"\uFEFF" + text : text;
    std::string out;
    const auto put = [&](char32_t unit) {
        for (int k = 0; k < width; ++k) {
            // Picks which byte goes out next. For U+00BF at width 2, little-endian shifts by 0
            // then 8 and gives BF 00; big-endian shifts by 8 then 0 and gives 00 BF.
            const int shift = 8 * (littleEndian ? k : width - 1 - k);
            out += static_cast<char>((unit >> shift) & 0xFF);
        }
    };
    for (const char32_t c : units) {
        // Code points above U+FFFF don't fit one UTF-16 unit and become a surrogate pair. For
        // U+1F44B the offset is 0xF44B: its upper bits, 0x3D, give D83D and its low ten bits,
        // 0x4B, give DC4B. UTF-32 holds the value whole and skips this.
        if (width == 2 && c > 0xFFFF) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

inline std::string cues(const std::string& first, const std::string& second) {
    return "1\n00:00:01,000 --> 00:00:02,000\n" + first + "\n\n2\n00:00:03,000 --> 00:00:04,000\n" + second +
           "\n";
}

// A hex escape takes in every hex digit that follows it, so a literal is closed and reopened
// wherever the next character is one of 0-9, a-f or A-F; joining such pieces would change the
// bytes. The two Russian rows expect the same sentence from different bytes, so mistaking one
// encoding for the other shows in the text.
inline std::vector<Shape> shapes() {
    // The emoji lies above U+FFFF, so the UTF-16 rows also exercise surrogate pairs. The expected
    // encoding names leave out the byte order, so for the wide rows it is the text that proves the
    // order was read correctly.
    const std::u32string wideText = U"1\n00:00:01,000 --> 00:00:02,000\nHola, ¿qué tal? 👋\n";
    return {
        {"UTF-8 with one Windows-1252 apostrophe from another editor", "Stray.srt",
         cues("Événements à venir, très élégant.", "Où est l\x92homme? Ça va, à bientôt."), "UTF-8",
         "Événements à venir, très élégant.", "en la línea 7"},
        {"GB18030", "Chinese.srt",
         "1\n00:00:01,000 --> 00:00:02,000\n\xC4\xE3\xBA\xC3\xA3\xAC\xCE\xD2\xC3\xC7\xD7\xDF\xB0\xC9\xA1\xA3\xBD"
         "\xF1\xCC\xEC\xCC\xEC\xC6\xF8\xBA\xDC\xBA\xC3\xA1\xA3\n\n2\n00:00:03,000 --> 00:00:04,000\n\xCE\xD2\xB2"
         "\xBB\xD6\xAA\xB5\xC0\xCB\xFB\xD4\xDA\xC4\xC4\xC0\xEF\xA1\xA3\n",
         "GB18030", "你好，我们走吧。今天天气很好。", ""},
        {"Big5", "Taiwan.srt",
         "1\n00:00:01,000 --> 00:00:02,000\n\xA7"
         "A\xA6n\xA1"
         "A\xA7\xDA\xAD\xCC\xA8\xAB\xA7"
         "a\xA1"
         "C\xA4\xB5\xA4\xD1\xA4\xD1\xAE\xF0\xAB\xDC\xA6n\xA1"
         "C\n\n2\n00:00:03,000 --> 00:00:04,000\n\xA7\xDA\xA4\xA3\xAA\xBE\xB9"
         "D\xA5L\xA6"
         "b\xAD\xFE\xB8\xCC\xA1"
         "C\n",
         "Big5", "你好，我們走吧。今天天氣很好。", ""},
        {"Shift_JIS", "Japanese.srt",
         "1\n00:00:01,000 --> 00:00:02,000\n\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81"
         "A\x8C\xB3\x8B"
         "C\x82\xC5\x82\xB7\x82\xA9\x81"
         "B\x8D\xA1\x93\xFA\x82\xCD\x82\xA2\x82\xA2\x93V\x8B"
         "C\x82\xC5\x82\xB7\x82\xCB\x81"
         "B\n\n2\n00:00:03,000 --> 00:00:04,000\n\x82\xED\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81"
         "B\n",
         "Shift_JIS", "こんにちは、元気ですか。今日はいい天気ですね。", ""},
        {"KOI8-R", "Russian.srt",
         "1\n00:00:01,000 --> 00:00:02,000\n\xF0\xD2\xC9\xD7\xC5\xD4, \xCB\xC1\xCB \xC4\xC5\xCC\xC1? \xFE\xD4\xCF "
         "\xD4\xD9 \xC4\xC5\xCC\xC1\xC5\xDB\xD8 \xD3\xC5\xC7\xCF\xC4\xCE\xD1?\n\n2\n00:00:03,000 --> "
         "00:00:04,000\n\xF1 \xCE\xC5 \xDA\xCE\xC1\xC0, \xC7\xC4\xC5 \xCF\xCE.\n",
         "KOI8-R", "Привет, как дела? Что ты делаешь сегодня?", ""},
        {"Windows-1251", "Cyrillic.srt",
         "1\n00:00:01,000 --> 00:00:02,000\n\xCF\xF0\xE8\xE2\xE5\xF2, \xEA\xE0\xEA \xE4\xE5\xEB\xE0? \xD7\xF2\xEE "
         "\xF2\xFB \xE4\xE5\xEB\xE0\xE5\xF8\xFC \xF1\xE5\xE3\xEE\xE4\xED\xFF?\n\n2\n00:00:03,000 --> "
         "00:00:04,000\n\xDF \xED\xE5 \xE7\xED\xE0\xFE, \xE3\xE4\xE5 \xEE\xED.\n",
         "windows-1251", "Привет, как дела? Что ты делаешь сегодня?", ""},
        {"ISO-8859-2", "Polish.srt",
         "1\n00:00:01,000 --> 00:00:02,000\nZa\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1. Dzie\xF1 dobry, "
         "prosz\xEA pana.\n\n2\n00:00:03,000 --> 00:00:04,000\nNie wiem, gdzie on jest. \xA3\xF3"
         "d\xBC.\n",
         "ISO-8859-2", "Zażółć gęślą jaźń. Dzień dobry, proszę pana.", ""},
        {"ISO-8859-7", "Greek.srt",
         "1\n00:00:01,000 --> 00:00:02,000\n\xC3\xE5\xE9\xE1 \xF3\xEF\xF5, \xF4\xE9 \xEA\xDC\xED\xE5\xE9\xF2; "
         "\xD0\xEF\xFD \xE5\xDF\xED\xE1\xE9 \xEF \xF6\xDF\xEB\xEF\xF2 \xEC\xEF\xF5;\n\n2\n00:00:03,000 --> "
         "00:00:04,000\n\xC4\xE5\xED \xEE\xDD\xF1\xF9.\n",
         "ISO-8859-7", "Γεια σου, τι κάνεις; Πού είναι ο φίλος μου;", ""},
        {"UTF-32 without a mark", "Wide32.srt", wide(wideText, 4, true, false), "UTF-32", "Hola, ¿qué tal? 👋",
         ""},
        {"UTF-32 big-endian with its mark", "Wide32BE.srt", wide(wideText, 4, false, true), "UTF-32",
         "Hola, ¿qué tal? 👋", ""},
        {"UTF-16 without a mark", "Wide16.srt", wide(wideText, 2, true, false), "UTF-16", "Hola, ¿qué tal? 👋",
         ""},
        {"UTF-16 big-endian without a mark", "Wide16BE.srt", wide(wideText, 2, false, false), "UTF-16",
         "Hola, ¿qué tal? 👋", ""},
        {"SSA with old-Mac line endings", "OldMac.ssa",
         "[Script Info]\rScriptType: v4.00\r\r[Events]\rFormat: Marked, Start, End, Style, Name, MarginL, "
         "MarginR, MarginV, Effect, Text\rDialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello\r",
         "UTF-8", "Hello", ""},
        {"a title block before the first cue", "Title.srt",
         "Una película de\nAlguien\n\n1\n00:00:01,000 --> 00:00:02,000\nHola\n", "UTF-8", "Hola",
         "Se dejaron de lado 2 líneas que no pertenecen a ningún subtítulo, desde la línea 1."},
        {"a timing line with an odd but readable form as the only cue", "Odd.srt",
         "1\n00:01:39 --> 00:01:41,04\nA\n", "UTF-8", "A", ""},
        {"an unreadable timing line in the first block", "Broken.srt",
         "1\n00:00:01,000 -> 00:00:0x,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n", "", "",
         "La línea 2 tiene la forma de un tiempo"},
        {"too little legacy text to tell its encoding", "Short.srt",
         "1\n00:00:01,000 --> 00:00:02,000\n\xE9\xE8\n", "", "", "No pude reconocer la codificación"},
    };
}

} // namespace TalvoKit::Testing::RealWorldSubtitles
