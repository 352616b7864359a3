#pragma once

#include <QRegularExpression>
#include <QString>

// The rule every computer name follows: ASCII letters, digits, "_", "-" and
// ".", at most 255 of them. Default options keep the word class to ASCII.
const QRegularExpression &computerNamePattern();

// The name follows the rule and is not empty.
bool isValidComputerName(const QString &name);
