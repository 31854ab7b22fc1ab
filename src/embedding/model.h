// The local sentence-embedding model as the rest of the program knows it: its name and id, the length of its
// vectors, its input limit, the prefixes that mark a question or a passage, and its cache folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace sokara::embedding {

// The name stored with every vector (`chunk_embeddings.model`) and the name of the cache folder.
inline constexpr std::string_view kModelName = "multilingual-e5-small";
// The model's id on the model hub, as the status reports it.
inline constexpr std::string_view kModelId = "intfloat/multilingual-e5-small";
// Components of one vector.
inline constexpr std::size_t kDimensions = 384;
// Tokens the model reads from one text, its two marks included; the rest is cut off.
inline constexpr std::size_t kMaxTokens = 512;

inline constexpr std::string_view kQueryPrefix = "query: ";
inline constexpr std::string_view kPassagePrefix = "passage: ";

// `data_dir`/models/multilingual-e5-small.
std::filesystem::path embed_cache_dir(const std::filesystem::path& data_dir);

}  // namespace sokara::embedding
