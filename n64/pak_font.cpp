// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/pak_font.h"

#include <array>
#include <cstdio>

namespace {

// Handled apart from glyphs, whose index 0 is code 16.
constexpr unsigned space_code = 15;
constexpr unsigned first_code = 16;

// From code 16 on, one UTF-8 character each: the map libdragon's
// controller pak code documents and gcn64tools decodes by (the digits, the
// letters, the punctuation, then 。゛゜ and the katakana).
constexpr std::array<const char*, 133> glyphs = {
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "A",  "B",  "C",  "D",  "E",
    "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",  "P",  "Q",  "R",  "S",  "T",
    "U",  "V",  "W",  "X",  "Y",  "Z",  "!",  "\"", "#",  "'",  "*",  "+",  ",",  "-",  ".",
    "/",  ":",  "=",  "?",  "@",  "。", "゛", "゜", "ァ", "ィ", "ゥ", "ェ", "ォ", "ッ", "ャ",
    "ュ", "ョ", "ヲ", "ン", "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ",
    "シ", "ス", "セ", "ソ", "タ", "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ",
    "ヒ", "フ", "ヘ", "ホ", "マ", "ミ", "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル",
    "レ", "ロ", "ワ", "ガ", "ギ", "グ", "ゲ", "ゴ", "ザ", "ジ", "ズ", "ゼ", "ゾ", "ダ", "ヂ",
    "ヅ", "デ", "ド", "バ", "ビ", "ブ", "ベ", "ボ", "パ", "ピ", "プ", "ペ", "ポ",
};
// Ties the array's declared size to the last code of the font: 16 + 133 - 1 = 148.
static_assert(first_code + glyphs.size() - 1 == 148);

} // namespace

// Without a 0 the whole span is decoded; bytes after a 0 are ignored.
std::string pak_font_text(std::span<const uint8_t> codes) {
    std::string text;
    for (uint8_t code : codes) {
        if (code == 0)
            break;
        if (code == space_code) {
            text += ' ';
        } else if (code >= first_code && code - first_code < glyphs.size()) {
            // Code 26 gives index 10, "A". A glyph may be several bytes long, so the text can have
            // more bytes than there were codes.
            text += glyphs[code - first_code];
        } else {
            // Codes 1-14 and 149-255 end up here. "<FF>" with its terminator takes five bytes, so
            // eight are enough.
            char unknown[8];
            std::snprintf(unknown, sizeof unknown, "<%02X>", code);
            text += unknown;
        }
    }
    return text;
}
