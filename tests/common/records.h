#pragma once

#include "engine/namerecord.h"

// A fresh record after one entry of `text`.
inline kvt::NameRecord entered(kvt::TextView text)
{
    kvt::NameRecord r;
    kvt::enterName(r, text);
    return r;
}
