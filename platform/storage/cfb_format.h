#pragma once
// The compound file binary format: reading a whole file image into a tree and
// writing a tree as a whole file image (version 3, 512-byte sectors). Version
// 4 files (4096-byte sectors) are read too. Every length and sector number
// read from an image is checked against the bytes there; chains that loop or
// leave the file make the image corrupt.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/storage/storage_tree.h"

namespace tqv::storage {

inline constexpr unsigned char kCfbSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// True when the bytes start with the compound file signature.
bool HasCfbSignature(const unsigned char* bytes, std::size_t size);

// The tree of the image; on failure null and *hr: STG_E_FILEALREADYEXISTS
// (not a compound file), STG_E_INVALIDHEADER, STG_E_DOCFILECORRUPT.
std::shared_ptr<Node> ReadCfb(const unsigned char* bytes, std::size_t size, HRESULT* hr);

// The image of the tree (the root node is the root storage).
std::string WriteCfb(const Node& root);
// The same image written in place: `place` is given the image's size and
// answers where to put it (any content; every byte is written) or null,
// which makes the result false.
bool WriteCfb(const Node& root, const std::function<unsigned char*(std::size_t size)>& place);

}  // namespace tqv::storage
