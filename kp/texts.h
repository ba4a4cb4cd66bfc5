// What the user reads when the invoicing system cannot be found or its database gives no
// usable taxpayer identity: every such text of the kp module, in one place.
#pragma once

namespace autoreg::kp_texts {

// No App Paths entry for kp.exe, no usable "path" in it, or no database directory below it.
inline constexpr const char* kNotFound = "没有找到[ 开票系统 ]！";
// Before the database directory that does not exist.
inline constexpr const char* kPathLabel = "路径：";

// A statement that failed: our text, the data layer's message, then the statement.
inline constexpr const char* kStatementFailed = "执行语句时发生错误：";
inline constexpr const char* kStatementLabel = "相关语句：";
// The statement as it is quoted there, before the table's name.
inline constexpr const char* kSelectAllFrom = "select * from ";

// The status table has no row: there is no taxpayer to fetch a registration file for.
inline constexpr const char* kNoTaxpayerNumber =
    "开票系统中没有税号（系统状态信息表中没有记录），无法确定注册文件名。\r"
    "请先在开票系统中完成初始设置后再试。";

// The taxpayer number holds a character that no Windows file name may hold.
inline constexpr const char* kTaxpayerNumberUnusable =
    "开票系统中的税号含有不能用于文件名的字符（\\ / : * ? \" < > | 或控制字符），"
    "无法确定注册文件名。\r请在开票系统中核对税号后再试。";

// The taxpayer number is far longer than any taxpayer number (a memo of megabytes, say).
inline constexpr const char* kTaxpayerNumberTooLong =
    "开票系统中的税号过长（系统状态信息表中的税号超过 64 个字节），不是有效的税号，"
    "无法确定注册文件名。\r请在开票系统中核对税号后再试。";

}  // namespace autoreg::kp_texts
