#pragma once

#include "engine/text.h"

#include <QFont>
#include <QSize>
#include <functional>

// How much of a text a fixed box shows in whole lines, wrapped at word
// boundaries as a label wraps them. Lengths are in characters of the text.
namespace kvt::linefit {

// Whether a text, as the widget that shows it lays it out, fits its box.
// Asked only about beginnings of a text ended by "…".
using FitTest = std::function<bool(const QString &shown)>;

// The direction that the first letter with one, outside isolates, gives a
// text; a text without such a letter takes its direction from elsewhere.
enum class Direction { Neutral, LeftToRight, RightToLeft };
Direction direction(TextView text);

// How much of `text` the fitting lays out. All of it, unless a beginning
// ended before a space, wrapped at the box's width, already runs two lines
// past its bottom: lines wrap greedily, so the rest could only ever land
// below what the box shows. The first beginning tried ends at the first space
// past 512 characters; one that does not run that far (very long words,
// say) grows fourfold, up to all of the text.
std::size_t laidOutLength(TextView text, const QFont &font, QSize box);

// How much of `text` the box shows: all of it where its lines, laid out with
// `font` and wrapped at the box's width, fit its height (the widget's own
// layout has the last word on that); else as much as cutLength() keeps.
// It works on all of `text`: give it what laidOutLength() keeps of a long one.
std::size_t keptLength(TextView text, const QFont &font, QSize box, const FitTest &fits);

// The longest beginning of `text` that, ended by "…", fits the box by
// `fits`: its last line shortened only as far as it must be, no space
// before the "…", and cut between two characters as a reader sees them. Never
// all of the text.
std::size_t cutLength(TextView text, const QFont &font, QSize box, const FitTest &fits);

} // namespace kvt::linefit
