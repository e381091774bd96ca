/*
 * Picks the model host by a case-sensitive search of the file name for one marker.
 */
#include "neural/VAModeller.h"

#include "neural/NAMModeller.h"
#include "neural/QvVAModeller.h"

std::unique_ptr<VAModeller> makeModeller(const std::string& modelName)
{
    if (modelName.find(".qvnam") != std::string::npos)
        return std::make_unique<qv::QvVAModeller>();
    return std::make_unique<NAMModeller>();
}
