#pragma once
// The lists of the unit in hand (unit_lists.cpp): what lies in its folder
// and what it lists, filled by the unit's set-up and the upload driver and
// emptied when the unit is closed.
#include <vector>

#include "movan/dolv/dolv.h"
#include "movan/entry/entry.h"

std::vector<MVEntry>& MVUnit_LocalList();
std::vector<MVEntry>& MVUnit_RemoteList();
// The DOLV recordings of the remote list, as the DOLV naming takes them.
std::vector<MVDolvListed> MVUnit_DolvListed();
