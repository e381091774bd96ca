#pragma once

#include "Reverb/FDNverb/FDNverb.h"

// The rack and ambient reverbs know the network under this name.
using LateFieldFDN = FDNverb;
