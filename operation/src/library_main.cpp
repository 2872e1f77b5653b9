// Load and unload of libOperation.so: the library instance (and its threads)
// lives from load to unload, also when the host never calls DllCloseSend.
#include "operation_library.h"

namespace {

class LoadedLibrary {
 public:
  LoadedLibrary() : library_(operation::OperationOptions{operation::ResolveProgramDirectory()}) {
    operation::OperationLibrary::SetCurrent(&library_);
    library_.Start();
  }
  ~LoadedLibrary() {
    operation::OperationLibrary::SetCurrent(nullptr);
    library_.Stop();
  }

 private:
  operation::OperationLibrary library_;
};

LoadedLibrary gLoaded;

}  // namespace
