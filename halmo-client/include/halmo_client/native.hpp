// The records that cross the native command boundary, defined once for both
// sides: the page writes `FetchReq` and reads the replies and errors; the
// native shell reads `FetchReq` and writes the rest. Records are compact JSON
// objects with their keys in declaration order. Readers take keys in any order,
// ignore keys they do not know, refuse a repeated key, and say why they
// refused: the shell hands that text to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::native {

using halmo_proto::json::Json;

// A record read, or why the reader refused it, in the words the page reads.
template <typename T>
using Read = halmo_proto::Result<T, std::string>;

// The argument "req" of `api_fetch`: one request to the cloud interface.
struct FetchReq {
  std::string method;
  std::string base;  // the server address, already normalised
  std::string path;  // begins "/v1/", with its query if any
  std::optional<std::string> token;  // bearer token
  std::optional<std::string> body;   // JSON request body as text
  std::optional<std::uint32_t> timeout_ms;

  // An object (method, base and path required, missing ones named in that
  // order; null or absent optionals give none) or an array of exactly the six
  // values in declaration order. Anything else is refused, expecting
  // "struct FetchReq".
  static Read<FetchReq> from_json(const Json& value);
  static std::optional<FetchReq> parse(std::string_view text);
  // "token" and "body" always written (null for none); "timeout_ms" left out
  // when absent.
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const FetchReq&, const FetchReq&) = default;
};

// The answer of `api_fetch` for any HTTP status.
struct FetchReply {
  std::uint16_t status = 0;
  std::optional<std::string> content_type;
  std::optional<std::string> retry_after;
  std::string body;

  static Read<FetchReply> from_json(const Json& value);
  static std::optional<FetchReply> parse(std::string_view text);
  // All four keys, an absent optional as null.
  Json to_json_value() const;
  // Written in one pass into one buffer sized for the body (up to a
  // mebibyte) and its usual escapes.
  std::string to_json() const;

  friend bool operator==(const FetchReply&, const FetchReply&) = default;
};

// The failure of `api_fetch` and `api_warm`, crossing as one JSON string.
struct FetchError {
  enum class Code : std::uint8_t {
    Rejected,  // "rejected": refused before or while the request was built
    Timeout,   // "timeout"
    Network,   // "network"
    TooLarge,  // "too_large": the answer's body exceeds 1,048,576 bytes
  };
  using enum Code;
  Code code = Network;

  FetchError() = default;
  FetchError(Code c) : code(c) {}

  std::string_view word() const;
  // A JSON string naming the word, or an object whose single key is the word
  // with a null value.
  static Read<FetchError> from_json(const Json& value);
  static std::optional<FetchError> parse(std::string_view text);
  // Reads a rejected command's value back; anything that is not one of the
  // four JSON strings counts as "network".
  static FetchError from_rejection(std::string_view text);
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const FetchError&, const FetchError&) = default;
};

// A camera found on the local network or greeted for provisioning.
struct FoundCamera {
  std::string ip;  // dotted decimal
  std::string project;
  std::string uid;
  std::string model;
  std::string name;
  std::string fw;
  std::optional<std::string> web;  // the camera's web path

  static Read<FoundCamera> from_json(const Json& value);
  static std::optional<FoundCamera> parse(std::string_view text);
  // "web" is left out when absent, never written as null.
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const FoundCamera&, const FoundCamera&) = default;
};

// The answer of `setup_hello`: {"camera": FoundCamera}.
struct SetupInfo {
  FoundCamera camera;

  static Read<SetupInfo> from_json(const Json& value);
  static std::optional<SetupInfo> parse(std::string_view text);
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const SetupInfo&, const SetupInfo&) = default;
};

// The answer of `setup_wifi`: whether the camera took the credentials.
struct SetupAck {
  bool ok = false;
  std::optional<std::string> reason;

  static Read<SetupAck> from_json(const Json& value);
  static std::optional<SetupAck> parse(std::string_view text);
  // Both keys, an absent reason as null.
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const SetupAck&, const SetupAck&) = default;
};

// The failure of the local-network commands, crossing as {"kind": word}.
struct LanError {
  enum class Code : std::uint8_t { NoSocket, NoAnswer, NotStarted, Crypto, BadInput, NotJoined };
  using enum Code;
  Code code = NoSocket;

  LanError() = default;
  LanError(Code c) : code(c) {}

  // "no_socket", "no_answer", "not_started", "crypto", "bad_input", "not_joined".
  std::string_view word() const;
  static Read<LanError> from_json(const Json& value);
  static std::optional<LanError> parse(std::string_view text);
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const LanError&, const LanError&) = default;
};

}  // namespace halmo_client::native
