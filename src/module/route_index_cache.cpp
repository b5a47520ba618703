#include "module/route_index_cache.h"

#include <mutex>

namespace core_calc::module {
namespace {

// The cache watches the network without owning it, so a replaced network is
// freed when the host lets it go; its index goes with the next rebuild.
struct Cache {
  std::mutex mutex;
  std::weak_ptr<const network::RouteNetwork> network;
  std::shared_ptr<const routestring::RouteIndex> index;
};

Cache& cache() {
  static Cache* the_cache = new Cache();  // lives for the process, like the module
  return *the_cache;
}

}  // namespace

std::shared_ptr<const routestring::RouteIndex> route_index_for(
    const std::shared_ptr<const network::RouteNetwork>& network) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  const bool same =
      !c.network.owner_before(network) && !network.owner_before(c.network) && !c.network.expired();
  if (!same || !c.index) {
    c.index.reset();
    c.index = std::make_shared<const routestring::RouteIndex>(*network);
    c.network = network;
  }
  return c.index;
}

}  // namespace core_calc::module
