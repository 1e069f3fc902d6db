#pragma once
// What browsing learns from responses, and when an instance is complete enough to deliver.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace mdns {

struct Record;

// One advertised service instance as delivered to the browser's caller.
struct ServiceAnswer {
  std::string instance;  // the instance name, as in the PTR record
  std::string hostName;  // the SRV target with its final dot, letter case as received
  uint16_t port = 0;
  std::vector<std::string> text;
  uint32_t ttl = 0;
  std::vector<std::array<uint8_t, 4>> ipv4;
  std::vector<std::array<uint8_t, 16>> ipv6;
};

// Collects the records of the instances of one browsed name across responses. An instance is
// delivered once it has a host and an address, and only once until a goodbye (time to live 0)
// withdraws it.
class AnswerCache {
 public:
  explicit AnswerCache(std::string_view queryName);

  // The instances that this datagram completes, in the order they appear in it. Anything that is
  // not a well-formed response, or is about other names, changes nothing.
  std::vector<ServiceAnswer> Take(std::span<const uint8_t> datagram);

  size_t size() const { return instances_.size(); }

 private:
  struct Instance {
    ServiceAnswer answer;
    bool hasHost = false;
    bool delivered = false;
  };
  class Touched;  // instance keys a datagram mentioned, in order of first mention

  // Take's four passes over one datagram's records, in this order (answers.cpp says why).
  void notePointers(const std::vector<Record>& records, Touched& touched);
  void noteServiceDetails(const std::vector<Record>& records, Touched& touched);
  void noteAddresses(const std::vector<Record>& records, Touched& touched);
  std::vector<ServiceAnswer> deliverComplete(const Touched& touched);

  std::string queryKey_;
  std::map<std::string, Instance> instances_;  // by lower-cased instance name
};

// Announcers on the link choose how many instances we remember; this many is far beyond any
// real network and keeps a flood from growing memory.
inline constexpr size_t maxInstances = 256;
// Likewise for the addresses of one instance, per family.
inline constexpr size_t maxAddresses = 32;

}  // namespace mdns
