#include "protocol/Chunk.h"

Chunk::Chunk(std::size_t size) : m_chunk(std::make_unique<char[]>(size)) {}
