#pragma once

// Mouse buttons as the core numbers them.

#include <cstdint>

using ButtonID = std::uint8_t;

static const ButtonID kButtonNone = 0;
static const ButtonID kButtonLeft = 1;
static const ButtonID kButtonMiddle = 2;
static const ButtonID kButtonRight = 3;
static const ButtonID kButtonExtra0 = 4;
static const ButtonID kButtonExtra1 = 5;
