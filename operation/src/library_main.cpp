// Load and unload of libOperation.so: the library instance (and its threads)
// lives from load to unload, also when the host never calls DllCloseSend.
// At unload the threads are stopped and later exports find no instance and
// fail; an export still running on another thread keeps the instance alive
// until it returns.
#include "operation_library.h"

namespace {

class LoadedLibrary {
 public:
  LoadedLibrary() {
    auto library = std::make_shared<operation::OperationLibrary>(operation::ResolveOptions());
    operation::OperationLibrary::SetCurrent(library);
    library->Start();
  }
  ~LoadedLibrary() {
    if (auto library = operation::OperationLibrary::SetCurrent(nullptr)) library->Stop();
  }
};

LoadedLibrary gLoaded;

}  // namespace
