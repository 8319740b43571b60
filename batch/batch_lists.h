// The file lists of a batch job: the selected files, a whole folder, the
// entries of a slide-show list, and the pairing of selected left files with
// the images of a separate right folder.
#pragma once

#include <string>
#include <vector>

namespace lentiva {

// The selected names (without folder) kept when `folder` + name has a known
// image ending and is a regular file; at most 5,000.
std::vector<std::string> BuildSelectionList(const std::string& folder, const std::vector<std::string>& names);
// Every non-empty regular file of the folder with a known image ending, in
// the order the folder is read, at most 5,000.
std::vector<std::string> BuildWholeFolderList(const std::string& folder);
// Sorts the names without regard to case and gives for each its position
// among the folder's known, non-empty image files in the same order; -1 when
// it is not there (no partner rather than the first right file).
std::vector<int> PairRightFolderFiles(const std::string& folder, std::vector<std::string>& names);
// The number of entry lines of a slide-show list (first field a number from
// 1 to 29). Only counts: its sound lines are not started.
int CountSlideShowListEntries(const std::string& listPath);

// Case-insensitive name order, and the lenticular job's descending order.
bool NameLessNoCase(const std::string& a, const std::string& b);
int CompareNamesDescending(const std::string& a, const std::string& b);
void SortNamesNoCase(std::vector<std::string>& names, bool descending = false);

// The folder as the batch keeps it: with a trailing "/".
std::string WithTrailingSlash(const std::string& folder);

}  // namespace lentiva
