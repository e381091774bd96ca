#pragma once

// Start-up of the neural amp models: the makers of the neural block and the
// neural amp, and the model loader, installed in their descriptors
// (TarnSigPathPresetHelper.h). Calling it again changes nothing.
void installNeuralModels();
