#include "net/mdns/answers.h"

#include <algorithm>

#include "net/mdns/wire.h"
#include "value/ascii.h"

namespace mdns {

namespace {

template <size_t N>
void addAddress(std::vector<std::array<uint8_t, N>>& list, const std::vector<uint8_t>& bytes, bool withdrawn) {
  std::array<uint8_t, N> address;
  std::copy_n(bytes.begin(), N, address.begin());
  auto found = std::find(list.begin(), list.end(), address);
  if (withdrawn) {
    if (found != list.end()) list.erase(found);
  } else if (found == list.end() && list.size() < maxAddresses) {
    list.push_back(address);
  }
}

}  // namespace

class AnswerCache::Touched {
 public:
  void add(const std::string& key) {
    if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) keys_.push_back(key);
  }
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  std::vector<std::string> keys_;
};

AnswerCache::AnswerCache(std::string_view queryName) : queryKey_(value::asciiLower(queryName)) {}

// A response may list an instance's records in any order, so each pass sees the whole datagram
// before the next: pointers make instances, service details give them a host, addresses attach
// to hosts, and only then is anything delivered.
std::vector<ServiceAnswer> AnswerCache::Take(std::span<const uint8_t> datagram) {
  auto records = DecodeResponse(datagram);
  if (!records) return {};
  Touched touched;
  notePointers(*records, touched);
  noteServiceDetails(*records, touched);
  noteAddresses(*records, touched);
  return deliverComplete(touched);
}

// PTR records of the browsed name: an instance appears (within maxInstances), or its goodbye
// withdraws it.
void AnswerCache::notePointers(const std::vector<Record>& records, Touched& touched) {
  for (const Record& r : records) {
    if (r.type != RecordType::PTR || value::asciiLower(r.owner) != queryKey_) continue;
    std::string key = value::asciiLower(r.target);
    if (r.ttl == 0) {
      instances_.erase(key);
      continue;
    }
    auto it = instances_.find(key);
    if (it == instances_.end()) {
      if (instances_.size() >= maxInstances) continue;
      it = instances_.emplace(key, Instance{}).first;
      it->second.answer.instance = r.target;
    }
    it->second.answer.ttl = r.ttl;
    touched.add(key);
  }
}

// SRV and TXT records of known instances: host, port and text. A new host drops the addresses
// learnt for the old one; an SRV goodbye withdraws the instance.
void AnswerCache::noteServiceDetails(const std::vector<Record>& records, Touched& touched) {
  for (const Record& r : records) {
    if (r.type != RecordType::SRV && r.type != RecordType::TXT) continue;
    std::string key = value::asciiLower(r.owner);
    auto it = instances_.find(key);
    if (it == instances_.end()) continue;
    if (r.ttl == 0) {
      if (r.type == RecordType::SRV) instances_.erase(it);
      continue;
    }
    ServiceAnswer& answer = it->second.answer;
    if (r.type == RecordType::TXT) {
      answer.text = r.text;
    } else {
      if (!value::asciiEqualFold(answer.hostName, r.target)) {
        answer.ipv4.clear();
        answer.ipv6.clear();
      }
      answer.hostName = r.target;
      answer.port = r.port;
      it->second.hasHost = true;
    }
    touched.add(key);
  }
}

// A and AAAA records: added to (or, as goodbyes, removed from) every instance on that host.
void AnswerCache::noteAddresses(const std::vector<Record>& records, Touched& touched) {
  for (const Record& r : records) {
    if (r.type != RecordType::A && r.type != RecordType::AAAA) continue;
    std::string host = value::asciiLower(r.owner);
    for (auto& [key, instance] : instances_) {
      if (!instance.hasHost || value::asciiLower(instance.answer.hostName) != host) continue;
      if (r.type == RecordType::A) {
        addAddress(instance.answer.ipv4, r.address, r.ttl == 0);
      } else {
        addAddress(instance.answer.ipv6, r.address, r.ttl == 0);
      }
      touched.add(key);
    }
  }
}

// The touched instances that now have a host and an address and were not delivered yet.
std::vector<ServiceAnswer> AnswerCache::deliverComplete(const Touched& touched) {
  std::vector<ServiceAnswer> complete;
  for (const std::string& key : touched.keys()) {
    auto it = instances_.find(key);
    if (it == instances_.end()) continue;
    Instance& instance = it->second;
    bool hasAddress = !instance.answer.ipv4.empty() || !instance.answer.ipv6.empty();
    if (instance.delivered || !instance.hasHost || !hasAddress) continue;
    instance.delivered = true;
    complete.push_back(instance.answer);
  }
  return complete;
}

}  // namespace mdns
