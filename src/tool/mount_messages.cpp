// The texts of --mount, written in UTF-8 and converted as every message of the tool.
#include "tool/mount_messages.h"

namespace tarvolix::messages {

namespace {

// Uses stopWith only for its conversion: the code 0 is dropped with the rest of the Stop.
std::string text(std::string_view utf8) {
  return stopWith(0, utf8).message;
}

}  // namespace

Stop mountUnavailable() {
  return stopWith(2, "エラー: この tarvolix はマウントできません (FUSE なしでビルド)\n");
}

// Only the literal passes through text(); `folder` and `reason` are joined as they come, so they
// must already be in the encoding text() returns.
Stop mountFailed(const std::string& folder, const std::string& reason) {
  return Stop{2, folder + text(": マウントできません: ") + reason + "\n"};
}

// For a folder the line also says that its contents are left out.
std::string mountLeavesOut(const std::string& path, bool folder) {
  return text(folder ? "ローカルの名前にできないため見せません (中身ごと): "
                     : "ローカルの名前にできないため見せません: ") +
         path + "\n";
}

std::string mounted(const std::string& folder, bool writable) {
  return text(writable ? "書き込み可でマウントしました: " : "読み取り専用でマウントしました: ") +
         folder + text(" (終了: fusermount3 -u か Ctrl+C)\n");
}

std::string mountSaved(const std::string& imageName) {
  return text("変更を保存しました: ") + imageName + "\n";
}

std::string mountUnchanged(const std::string& imageName) {
  return text("変更なし: ") + imageName + text(" はそのままです\n");
}

// Appends to the copy it was given, so the cause comes first and the other fields pass through
// unchanged.
Stop mountChangesKept(Stop failure, const std::string& stagingFolder) {
  failure.message += text("バックアップファイルは元のままです。変更したファイルは ") +
                     stagingFolder + text(" にあります\n");
  return failure;
}

}  // namespace tarvolix::messages
