#pragma once

#include <QRegularExpression>
#include <QString>

// The characters every computer name is made of: ASCII letters, digits, "_", "-" and ".", at
// most 255 of them. Default options keep the word class to ASCII.
const QRegularExpression &computerNamePattern();

// The name is not empty and made of those characters: what the configuration text for the core
// can carry.
bool hasComputerNameCharacters(const QString &name);

// The name neither begins nor ends with "_", "-" or ".": the settings store and the core strip
// those from a computer's own name, so no computer would ever give a name that has them.
bool hasPlainNameEnds(const QString &name);

// What two names of one computer have in common: the core compares names without regard to case.
QString computerNameKey(const QString &name);
