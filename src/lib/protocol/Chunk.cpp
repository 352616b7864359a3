#include "protocol/Chunk.h"

Chunk::Chunk(std::size_t size) : m_chunk(new char[size]()) {}

Chunk::~Chunk()
{
  delete[] m_chunk;
}
