/*
 * Turns a captured exception into an error box's text and shows it; a null pointer, a non-std
 * exception or an empty what() gives no text and no box.
 */
#include "app/capture/CaptureError.h"

#include <stdexcept>

#include "helpers/QXUtil.h"

std::string CaptureErrorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const std::string cause = e.what();
    if (!cause.empty()) return "Error!\r\n\r\n" + cause;
  } catch (...) {
  }
  return {};
}

void ReportCaptureError(const std::exception_ptr& error) {
  const std::string text = CaptureErrorText(error);
  if (!text.empty()) BeepMessageDlg(text, platform::mtError, platform::mbOKOnly, 0);
}
