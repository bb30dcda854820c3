#pragma once

#include <QString>
#include <string>
#include <string_view>

// Text helpers of the name engine. Texts are sequences of Unicode code
// points, so every position, length and count here is in characters:
// "Über" is four long and an emoji is one. Positions start at 1.
namespace kvt {

using Text = std::u32string;
using TextView = std::u32string_view;

// The first n characters of s; all of s when n >= its length; empty for n <= 0.
Text leftText(TextView s, long long n);

// The last n characters of s; all of s when n >= its length; empty for n <= 0.
// (A negative count can arise in the space scan of enterName; it yields
// nothing rather than anything undefined.)
Text rightText(TextView s, long long n);

// Up to n characters from position p; empty when p lies past the end.
Text midText(TextView s, long long p, long long n);
// Everything from position p to the end.
Text midText(TextView s, long long p);

// Every occurrence of `find`, scanning left to right, replaced by `with`;
// replaced text is not scanned again. An empty `find` changes nothing.
Text replaceAll(TextView s, TextView find, TextView with);

// Simple one-to-one case mapping, independent of any locale: the length
// never changes ("ß" stays "ß").
Text upper(TextView s);
Text lower(TextView s);

// The same characters as a QString, for Qt's file and widget calls.
QString toQString(TextView s);

// The marks that set a user's text apart inside other text (an isolate of
// the first strong direction, and its end), so that its characters cannot
// reorder the words around it.
inline constexpr QChar FirstStrongIsolate{0x2068};
inline constexpr QChar PopDirectionalIsolate{0x2069};

} // namespace kvt
