#pragma once

// Registers the embedded interface pictures (":/res/NAME"). Safe to call more than once.
void InitArtResources();
