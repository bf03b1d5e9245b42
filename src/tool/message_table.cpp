// The rows of every message, in the order of MessageId, checked at compile time to be one
// for each id: a new message is its id in stop.h and its row here.
#include "tool/message_table.h"

#include <array>
#include <cstddef>

#include "tool/locale_words.h"

namespace tarvolix::messages {

namespace {

using enum MessageId;
using enum MessageShape;

// The enumerator `count` gives the number of ids, so it has to stay last in MessageId, behind ids
// numbered from 0 without gaps; it has no row itself. As the array's length this catches one kind
// of slip at once: a row more than there are ids is too many initializers and does not compile. A
// row too few does compile, because the array fills its end with a default row, and it is left to
// oneRowForEachId() to notice. An id added before `count` therefore makes the table one longer
// without any change here.
constexpr std::size_t kIds = static_cast<std::size_t>(MessageId::count);

// clang-format off
constexpr std::array<MessageRow, kIds> kRows = {{
  // The command line, and the answers given at once.
  {badAttributes, 2, name, "エラー: アトリビュート\n",
   english("%s: not attributes in hex, as 20 or 0x21")},
  {unknownOption, 2, name, "エラー: 不明なオプション\n",
   english("%s: unknown option; tarvolix --help lists them")},
  {longOptionOneDash, 2, twoNames, "エラー: 不明なオプション\n",
   english("%s: a long option takes two dashes, as %s")},
  {overwriteNotWanted, 2, name, "エラー: 不明なオプション\n",
   english("--overwrite: only --extract takes it")},
  {severalPaths, 2, name, "エラー: ファイル指定が複数\n",
   english("%s: one path too many for this command")},
  {severalAttributes, 2, name, "エラー: アトリビュートが複数\n",
   english("%s: the attributes were given already")},
  {argumentTooLong, 2, name, "エラー: 引数が長すぎます\n",
   english("%s: longer than the tool takes (259 bytes; a path 259 UTF-16 units)")},
  {severalImages, 2, name, "エラー: バックアップファイルが複数\n",
   english("%s: an image was named already (one image, before the option)")},
  {noCommand, 2, name, "操作指定ありません: tarvolix -? でヘルプ\n",
   english("no command given: name one, as -t to list the image; tarvolix --help lists them")},
  {pathNotWanted, 2, twoNames, "エラー: ファイル名は不要\n",
   english("%s: takes no path, but %s was given")},
  {modifierNotWanted, 2, twoNames, "エラー: 不明なオプション\n",
   english("%s: %s does not take it")},
  {contradictoryAttributes, 2, name, "エラー: アトリビュート\n",
   english("%s: sets and clears the same attribute")},
  {pathNeeded, 2, name, "エラー: ファイル名が必要\n",
   english("%s: needs a path inside the image, as /Windows/readme.txt")},
  {pathNotAbsolute, 2, name, "エラー: ファイル名は絶対パス\n",
   english("%s: a path inside the image starts at its root, with / or \\")},
  {environmentImageNameTooLong, 2, name, "エラー: 環境変数 TARVOLIX が長すぎます\n",
   english("TARVOLIX: longer than 259 bytes, the most an image name may have")},
  {usage, 2, usageText, "", nullptr},
  {help, 0, helpText, "", nullptr},
  {localeHelp, 0, localeHelpText, "", nullptr},
  {localeUsage, 2, localeUsageText, "", nullptr},
  {version, 0, name, "tarvolix " TARVOLIX_VERSION "\n", nullptr},
  // Plain ASCII in either mode: narrow text cannot be trusted then.
  {narrowTextUnavailable, 2, nameAndReason,
   "tarvolix: the locale's codeset %s needs code page 932, which iconv cannot convert here "
   "(%s)\n", nullptr},
  // Local files.
  {localOpenFailed, 2, name, "ファイルオープンエラー\n",
   english("%s: cannot open the local file")},
  {localReadFailed, 2, name, "ファイル読み取りエラー\n",
   english("%s: cannot read the local file")},
  {fileTooLarge, 2, name, "ファイル読み取りエラー\n",
   english("%s: too large for the image (at most 2 GiB − 1 bytes)")},
  {localCreateFailed, 2, name, "ファイル作成エラー\n",
   english("%s: cannot create the local file")},
  {localWriteFailed, 2, name, "ファイル書き込みエラー\n",
   english("%s: cannot write the local file")},
  {extractOntoImage, 2, name, "エラー: 取り出すファイルがバックアップファイル自身です\n",
   english("%s: is the image itself, which -x would replace with one of its files")},
  // The table.
  {fileNotFound, 1, name, "ファイルが見つかりません\n",
   english("%s: no such file in the image")},
  {isAFolder, 1, name, "ファイルが見つかりません\n",
   english("%s: is a folder; remove it with -r (or -rf, with everything in it)")},
  {folderNotFound, 1, name, "フォルダが見つかりません\n",
   english("%s: no such folder in the image")},
  {parentNotFound, 1, name, "ディレクトリが見つかりません\n",
   english("%s: the folder that is to hold it is not in the image")},
  {noFileName, 2, name, "エラー: ファイル名がありません\n",
   english("%s: names a folder, not a file (it ends with a separator)")},
  {folderNameTooLong, 2, name, "エラー: フォルダ名が長すぎます\n",
   english("%s: too long for a folder (at most 258 UTF-16 units)")},
  {folderOfThatName, 1, name, "同名のフォルダがあります\n",
   english("%s: a folder of that name is in the image")},
  {fileOfThatName, 1, name, "同名のファイルがあります\n",
   english("%s: a file of that name is in the image")},
  {folderExists, 1, name, "すでに存在します\n",
   english("%s: is in the image already")},
  {folderNotEmpty, 1, name, "フォルダが空ではありません\n",
   english("%s: the folder is not empty (-rf removes it with everything in it)")},
  {tooManyEntries, 2, name, "バックアップファイル中にファイル数過多\n",
   english("%s: the image would hold more than 1001 entries, the most it may")},
  // Whole trees.
  {folderOfThatNameFor, 1, name, "同名のフォルダがあります: %s\n",
   english("%s: a folder of that name is there")},
  {fileOfThatNameFor, 1, name, "同名のファイルがあります: %s\n",
   english("%s: a file of that name is there")},
  {notAnImageName, 2, name, "エラー: イメージに入れられない名前です: %s\n",
   english("%s: cannot be a name in the image")},
  {pathTooLongFor, 2, name, "エラー: パスが長すぎます: %s\n",
   english("%s: its path in the image would be longer than 259 UTF-16 units")},
  {namesDifferOnlyInCase, 1, twoNames, "エラー: 大文字と小文字だけが違う名前があります: %s, %s\n",
   english("%s, %s: names that differ only in letter case, which the image takes for one")},
  {localOpenFailedFor, 2, name, "ファイルオープンエラー: %s\n",
   english("%s: cannot open the local file")},
  {localReadFailedFor, 2, name, "ファイル読み取りエラー: %s\n",
   english("%s: cannot read the local file")},
  {fileTooLargeFor, 2, name, "ファイル読み取りエラー: %s\n",
   english("%s: too large for the image (at most 2 GiB − 1 bytes)")},
  {linkNotAdded, 0, name, "リンクと特殊ファイルは追加しません: %s\n",
   english("%s: a link or special file, not added")},
  {attributesNotRecorded, 0, number,
   "注意: このファイルシステムは拡張属性を保存できないため、%s "
   "個のファイルの属性と作成日時を残せませんでした\n",
   english("note: this file system keeps no extended attributes: the attributes and "
           "creation stamps of %s files are not kept")},
  {permissionsNotKept, 0, number, "注意: このファイルシステムは属性を保存できません (%s 個のファイル)\n",
   english("note: this file system keeps no permission bits: the read-only "
           "attribute of %s files is not kept")},
  {hiddenWritten, 0, number,
   "注意: 隠しファイルかシステムファイルを %s 個書き出しました "
   "(エクスプローラーと dir では表示されません)\n",
   english("note: %s of the files written are hidden or system files, which Explorer "
           "and dir do not show")},
  {stampsNotKept, 0, number, "注意: このファイルシステムは時刻を保存できません (%s 個のファイル)\n",
   english("note: this file system cannot set stamps: the stamps of %s files are "
           "not kept")},
  {localFileKept, 1, name, "既にあるファイルは上書きしません: %s\n",
   english("%s: kept: a local file of that name exists (--overwrite replaces it)")},
  {imageNotReplaced, 2, name, "バックアップファイル自身は上書きしません: %s\n",
   english("%s: not written over the image itself")},
  {linkNotFollowed, 2, name, "リンクはたどりません: %s\n",
   english("%s: a link, not followed")},
  {notALocalName, 2, name, "ローカルの名前にできません: %s\n",
   english("%s: cannot be a local name here")},
  {sameLocalName, 2, twoNames, "エラー: ローカルでは同じ名前になります: %s, %s\n",
   english("%s, %s: the local folder takes both names for one; the second is left out")},
  {localFolderRefuses, 2, twoNames, "ローカルのフォルダに書き込めません: %s (%s)\n",
   english("%s: the local folder lets nothing be written into it (%s and what else goes there "
           "is left out)")},
  {heldTwiceNotWritten, 1, twoNames, "同じパスが二つあるので後のものは書きません: %s, %s\n",
   english("%s: held twice in the image, after %s, which is written; this one is left out")},
  {heldTwice, 0, twoNames, "注意: 同じパスが二つあります (後のものは見つかりません): %s, %s\n",
   english("note: %s: held twice in the image, after %s; a lookup finds only that first one")},
  {localWriteFailedFor, 2, name, "ファイル書き込みエラー: %s%s\n",
   english("%s: cannot write the local file")},
  // The everyday commands.
  {patternNeeded, 2, name, "エラー: --exclude のパターンが必要\n",
   english("--exclude: needs a pattern")},
  {attributesNeeded, 2, name, "エラー: アトリビュートが必要\n",
   english("--attributes: needs a value, as 21 or +r")},
  {moveIntoItself, 2, name, "エラー: フォルダをその中へは移動できません\n",
   english("%s: a folder cannot move into itself")},
  {moveRoot, 2, name, "エラー: ルートフォルダは移動できません\n",
   english("the root folder cannot move")},
  {pathTooLong, 2, name, "エラー: パスが長すぎます\n",
   english("%s: the new path would be longer than 259 UTF-16 units")},
  {folderHasNoAttributes, 1, name, "エラー: フォルダにはアトリビュートがありません\n",
   english("%s: a folder has no attributes")},
  {tooManyEntriesToSave, 2, numberOfMost, "エントリ数 %s は保存できる上限 %s を超えています\n",
   english("the table holds %s entries, more than the %s an image may hold")},
  {tableWouldNotSave, 2, name, "この位置には保存できないエントリ: %s\n",
   english("%s: an entry that cannot be saved at this place")},
  {regNameLeftOut, 1, name, ".reg に書けない名前なので省きます: %s\n",
   english("%s: left out of the .reg file: its name cannot be written there (a line "
           "break, a zero, a backslash in a key's name, empty or too long)")},
  {regNamesLeftOut, 1, number, ".reg に書けない名前をほかに %s 個省きました\n",
   english("%s more keys and values left out of the .reg file for their names")},
  {badRegRoot, 2, name, "エラー: --reg-root のキーが不正: %s\n",
   english("--reg-root: %s: not a key to write under: a hive such as "
           "HKEY_CURRENT_USER, then the names of keys")},
  {regRootNeeded, 2, name, "エラー: --reg-root のキーが必要\n",
   english("--reg-root: needs a key, as HKEY_CURRENT_USER\\Software\\Backup")},
  {regNotOnTerminal, 2, name,
   "エラー: .reg は端末に表示しません。ファイル名を指定してください (--reg ファイル名)\n",
   english("--reg: a .reg file is not shown on a terminal: name a file (--reg FILE) "
           "or redirect the output")},
  // The image mounted as a folder.
  {mountUnavailable, 2, name, "エラー: この tarvolix はマウントできません (FUSE なしでビルド)\n",
   english("--mount: this tarvolix was built without FUSE and cannot mount")},
  {mountNeedsAnotherSystem, 2, name,
   "エラー: Windows ではマウントできません (Linux か macOS で。--extract でフォルダごと取り出せます)\n",
   english("--mount: mounting needs Linux or macOS; --extract copies the tree out instead")},
  {mountFailed, 2, name, "%s: マウントできません%s\n",
   english("%s: cannot mount")},
  {mountDeviceUnavailable, 2, name, "%s: マウントに使えません%s\n",
   english("%s: the mount cannot open it")},
  {mountLeavesOut, 0, name, "ローカルの名前にできないため見せません: %s\n",
   english("%s: not shown, as it cannot be a local name")},
  {mountLeavesOutFolder, 0, name, "ローカルの名前にできないため見せません (中身ごと): %s\n",
   english("%s: not shown with all it holds, as it cannot be a local name")},
  {mounted, 0, name, "読み取り専用でマウントしました: %s (終了: fusermount3 -u か Ctrl+C)\n",
   english("%s: mounted read-only (to end: fusermount3 -u or Ctrl+C)")},
  {mountedWritable, 0, name, "書き込み可でマウントしました: %s (終了: fusermount3 -u か Ctrl+C)\n",
   english("%s: mounted writable (to end: fusermount3 -u or Ctrl+C)")},
  {mountSaved, 0, name, "変更を保存しました: %s\n",
   english("%s: the changes are saved")},
  {mountUnchanged, 0, name, "変更なし: %s はそのままです\n",
   english("%s: unchanged")},
  {mountChangesKept, 2, name, "バックアップファイルは元のままです。変更したファイルは %s にあります\n",
   english("the image is as it was; the changed files are kept in %s")},
  {mountNameTaken, 0, twoNames, "同じ名前が先にあるため見せません: %s, %s\n",
   english("%s: not shown, as %s before it has the same name")},
  {mountNameTakenFolder, 0, twoNames, "同じ名前が先にあるため見せません (中身ごと): %s, %s\n",
   english("%s: not shown with all it holds, as %s before it has the same name")},
  {mountFolderNotEmpty, 2, name,
   "%s: 空のフォルダではありません (中身を隠してマウントするには --nonempty)\n",
   english("%s: not empty: a mount would hide what it holds (--nonempty mounts over it all the "
           "same)")},
  {mountImageTaken, 2, name,
   "%s: 保存の後に別のファイルがこの名前になりました。これ以上保存しません\n",
   english("%s: another file took the image's name after the save: the mount saves no more")},
  {mountChangedFilesKept, 2, name, "変更したファイルは %s にあります\n",
   english("the changed files are kept in %s")},
  {mountWaitsForWriter, 0, name,
   "書き込み中です。閉じられるか、もう一度シグナルを受けると終了します: %s\n",
   english("%s: still open for writing: the mount ends when it is closed, or at a second "
           "signal")},
  {mountOpenFileNotSaved, 2, twoNames, "%s: 書き込み中のため保存しません。内容は %s にあります\n",
   english("%s: still open for writing when the mount ended: not saved; what it held is kept in "
           "%s")},
  {saveLeftoverRemoved, 0, name, "中断された保存の残りを削除しました: %s\n",
   english("%s: removed, left by a save that was cut short")},
  // The image and its tail.
  {notAnImage, 2, name, "バックアップファイルではありません\n",
   english("%s: not a backup image (no Casio header)")},
  {imageEndsEarly, 2, name, "EOFかエラーが発生\n",
   english("%s: the image ends before its data is complete")},
  {malformedAt, 2, position, "不正なデータ (位置 %s)\n",
   english("%s: malformed data at offset %s")},
  {unknownRecord, 2, record, "不明なタイプ:%s (位置 %s)\n",
   english("%s: unknown record type %s at offset %s")},
  {imageChanged, 2, name, "バックアップファイルが読み込み中に変更されました\n",
   english("%s: the image changed while it was read")},
  {tableOutOfOrder, 2, name, "内部エラー: ディレクトリ不一致\n",
   english("%s: not saved: an entry would stand outside its own folder's run, as after the "
           "second of two folders of one path; the image is unchanged")},
  {tailEnded, 2, name, "EOFが発生\n",
   english("%s: the registry ends early")},
  {tailHasExtraData, 2, name, "余分なデータ\n",
   english("%s: extra data after the registry")},
  {tailCutOffAt, 2, position, "不正なデータ (位置 %s)\n",
   english("%s: malformed data at offset %s")},
  {imageCutShort, 2, position, "バックアップファイルが圧縮データの途中で終わっています (位置 %s)\n",
   english("%s: the image ends inside compressed data, at offset %s: a copy cut short")},
  // Files and the system.
  {systemError, 2, nameAndReason, "%s: %s\n",
   english("%s: %s")},
  {noImageFound, 2, nameAndReason, "%s: %s\n",
   english("%s: no image here: name one before the option, set TARVOLIX, or run where "
           "Backup.dat is")},
  {fileInUse, 2, name, "%s: ファイルは別のプロセスが使用中です\n",
   english("%s: in use by another process")},
  {imageBusy, 2, name, "%s: 他の tarvolix が編集中です\n",
   english("%s: another tarvolix is editing it")},
  {imageReplaced, 2, name, "%s: 読み込んだ後に別のファイルに置き換えられました\n",
   english("%s: replaced by another file since it was read")},
  {imageNotRegular, 2, name, "%s: 通常のファイルではありません\n",
   english("%s: not a regular file")},
  {lockNameTaken, 2, name, "%s.tarvolix-lock: tarvolix のロックファイルではないため編集しません\n",
   english("%s.tarvolix-lock: not a lock file of tarvolix; it is left as it is and the "
           "image is not edited")},
  {newImageKept, 2, name, "新しいイメージは %s にあります\n",
   english("the complete new image is kept as %s")},
  {standardOutputError, 2, reason, "標準出力: %s\n",
   english("standard output: %s")},
  {outOfMemory, 2, name, "メモリが足りません\n",
   english("out of memory")},
}};
// clang-format on

constexpr bool oneRowForEachId() {
  // The index is both the position of a row and the number of the id expected there: position 0
  // has to hold badAttributes, 1 unknownOption, 2 longOptionOneDash, and so on to outOfMemory at
  // the last one. The loop runs over the array's full length, which is the number of ids and not
  // the number of rows written out, so a default row that filled the end is looked at like the
  // others.
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // One row out of its place is enough to fail. With the rows of unknownOption and
    // longOptionOneDash exchanged, position 1 would hold the id numbered 2 and the check ends
    // there. A row left out in the middle moves those after it up by one, so the first position
    // that differs is the one where it was missing. A row entered twice fails too, since an id
    // equals the number of one position only. The order of the enumeration decides, so moving an
    // id in MessageId means moving its row as well.
    if (kRows[i].id != static_cast<MessageId>(i)) return false;
  }
  // Getting here means that every id below `count` has its row, at the position of its own number,
  // and that no id has two. Only the ids are compared: the status, the shape and the two texts of
  // a row are not looked at, so a row with the right id and another message's text would pass.
  // Whoever changes a row has to keep its shape and the %s places of both texts in step by hand,
  // as in unknownRecord, whose Japanese text has two places and whose English text has three.
  return true;
}
// Evaluated while compiling, which is possible because both the table and the function are
// constexpr; the function has to be defined above this line for that. A table out of step with the
// enumeration thus stops the build, and nothing is checked or paid for at run time. rowOf()
// depends on it: without this line a misplaced row would still compile, and one message would be
// given out with the text and exit status of another.
static_assert(oneRowForEachId(),
              "kRows holds one row for each MessageId, in the order of the enumeration");

}  // namespace

// The id's number is used directly as the index, with no search and no comparison of ids, which is
// right only because the assertion above ties each position to its id: unknownOption is 1 and
// reads the second row, with status 2. The id must be a real one, below `count`: `count` itself
// would index one past the last row, and the array's operator[] is not required to check. The
// reference points into a constant table that lasts as long as the program, so a caller may keep
// it and must not free it. The English text in a row can be null, as for usage, help and version,
// so it has to be tested before use.
const MessageRow& rowOf(MessageId id) {
  return kRows[static_cast<std::size_t>(id)];
}

}  // namespace tarvolix::messages
