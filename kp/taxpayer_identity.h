// Who the registration file is for: the taxpayer and the machine the invoicing system is
// installed as. Apart from the reader, so that the update's steps can name it without the
// database layer.
#pragma once

#include <cstdint>
#include <string>

namespace autoreg {

struct TaxpayerIdentity {
  std::string taxpayerNumber;
  int32_t machineNumber = 0;
  std::string companyName;
};

}  // namespace autoreg
