#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// The starting corpus of one fuzz target: file names and contents.
using SeedList = std::vector<std::pair<QString, QByteArray>>;
SeedList Seeds();
