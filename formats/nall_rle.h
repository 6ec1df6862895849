#pragma once
// nall's run-length coding, as standalone bsnes packs a state (words of one
// byte, runs from four) and its preview picture (words of two bytes, runs
// from two): the unpacked length as a little-endian 64-bit number, then
// control bytes, each followed by its words: c below 128 by c + 1 words as
// they are, c of 128 or more by one word that stands (c & 127) + M times,
// M being 4 / the word's size. A length that is no whole number of words
// has its last word cut.

#include <QByteArray>
#include <QtGlobal>

namespace formats {

enum class RleUnpacked {
    Whole,     // the stream gives exactly its length; `consumed` says how much of the input it took
    Damaged,   // it ends before its length is reached, or a run goes past it
    TooLarge,  // its length is more than the limit
};

// Unpacks the stream at the start of `in`, which may go on past it.
RleUnpacked rleUnpack(const char *in, qint64 length, int wordSize, qint64 limit, QByteArray &out, qint64 &consumed);

// Packs `data` as nall's Encode::RLE does, byte for byte, so that a state
// packed again unchanged is what bsnes wrote.
QByteArray rlePack(const QByteArray &data, int wordSize);

} // namespace formats
