#pragma once
// The text `vxhost import` prints: what the host scene holds after a module
// has filled it (node tree with transforms, attached objects with their
// counts and values, materials, animation ranges with their tracks).
#include <string>

#include "vxhost/hostscene.h"

class VxMemoryHost;

std::string VxSceneReport(const VxMemoryHost& host);
