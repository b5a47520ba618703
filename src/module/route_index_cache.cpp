#include "module/route_index_cache.h"

#include <mutex>

#include "navdata/fork_safety.h"

namespace core_calc::module {
namespace {

// The cache watches the network without owning it, so a replaced network is
// freed when the host lets it go; its index goes with the next rebuild. The mutex
// is held only to read or swap the entry (an index is built outside it), and a
// fork waits for it, so a child never inherits it locked.
class Cache final : public navdata::ForkParticipant {
 public:
  Cache() { navdata::join_fork_handling(*this); }

  std::shared_ptr<const routestring::RouteIndex> find(
      const std::shared_ptr<const network::RouteNetwork>& net) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool same =
        !network_.owner_before(net) && !net.owner_before(network_) && !network_.expired();
    return same ? index_ : nullptr;
  }

  void keep(const std::shared_ptr<const network::RouteNetwork>& net,
            std::shared_ptr<const routestring::RouteIndex> index) {
    std::shared_ptr<const routestring::RouteIndex> old;
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(index_);  // freed after the lock is released
    index_ = std::move(index);
    network_ = net;
  }

  void lock_for_fork() override { mutex_.lock(); }
  void unlock_after_fork_in_parent() override { mutex_.unlock(); }
  void reset_after_fork_in_child() override { mutex_.unlock(); }  // the index stays valid

 private:
  std::mutex mutex_;
  std::weak_ptr<const network::RouteNetwork> network_;
  std::shared_ptr<const routestring::RouteIndex> index_;
};

Cache& cache() {
  static Cache* the_cache = new Cache();  // lives for the process, like the module
  return *the_cache;
}

}  // namespace

std::shared_ptr<const routestring::RouteIndex> route_index_for(
    const std::shared_ptr<const network::RouteNetwork>& network) {
  if (auto index = cache().find(network)) return index;
  auto index = std::make_shared<const routestring::RouteIndex>(*network);
  cache().keep(network, index);
  return index;
}

}  // namespace core_calc::module
