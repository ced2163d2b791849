// The two Lua modules behind the JSON operations of an environment, kept as
// Lua 5.1 source text and loaded into the environment's Lua state by every
// operation (json_bridge.cpp). JSON reads standard JSON text into tables
// (arrays get a marker metatable, null reads as nil, a syntax error raises
// an error naming the line and column) and writes tables back as JSON text.
// UTIL offers the five functions the bridge calls: reading a configuration
// document from a file or a text, encoding the tuner's table, writing a JSON
// text to a file in an indented layout, and printing a table.
#include "ext/json_bridge.h"

extern const char JSON_DOT_LUA[] = R"lua(
local JSON = {}
local byte, char, find, format, gsub, sub, rep =
  string.byte, string.char, string.find, string.format, string.gsub, string.sub, string.rep
local concat, floor, huge = table.concat, math.floor, math.huge

-- Deepest nesting a document may have.
local MAX_DEPTH = 1000
-- Decoded arrays carry this metatable, so that they are told from objects
-- and written back as arrays even when empty.
local array_mt = { __jsontype = "array" }
JSON.array_mt = array_mt

function JSON.as_array(t) return setmetatable(t, array_mt) end
function JSON.is_array(t) return getmetatable(t) == array_mt end

local function fail(text, pos, what)
  local line, col = 1, 1
  for i = 1, pos - 1 do
    if byte(text, i) == 10 then line, col = line + 1, 1 else col = col + 1 end
  end
  error(format("JSON: %s at line %d, column %d", what, line, col), 0)
end

local function skip(text, pos)
  return find(text, "[^ \t\r\n]", pos) or #text + 1
end

local escapes = { ['"'] = '"', ["\\"] = "\\", ["/"] = "/",
                  b = "\b", f = "\f", n = "\n", r = "\r", t = "\t" }

local function utf8(cp)
  if cp < 0x80 then return char(cp) end
  if cp < 0x800 then return char(0xC0 + floor(cp / 64), 0x80 + cp % 64) end
  if cp < 0x10000 then
    return char(0xE0 + floor(cp / 4096), 0x80 + floor(cp / 64) % 64, 0x80 + cp % 64)
  end
  return char(0xF0 + floor(cp / 262144), 0x80 + floor(cp / 4096) % 64,
              0x80 + floor(cp / 64) % 64, 0x80 + cp % 64)
end

-- A \u escape at j (the backslash); the text and the position after it.
local function unicode_escape(text, j)
  local hex = sub(text, j + 2, j + 5)
  if not find(hex, "^%x%x%x%x$") then fail(text, j, "bad unicode escape") end
  local cp = tonumber(hex, 16)
  if cp >= 0xD800 and cp <= 0xDBFF then
    local low = sub(text, j + 6, j + 11)
    if not find(low, "^\\u[dD][c-fC-F]%x%x$") then fail(text, j, "lone surrogate") end
    cp = 0x10000 + (cp - 0xD800) * 1024 + (tonumber(sub(low, 3), 16) - 0xDC00)
    return utf8(cp), j + 12
  end
  return utf8(cp), j + 6
end

local function decode_string(text, pos)
  local parts, i = {}, pos + 1
  while true do
    local j = find(text, '["\\%c]', i)
    if not j then fail(text, pos, "unterminated string") end
    if j > i then parts[#parts + 1] = sub(text, i, j - 1) end
    local c = sub(text, j, j)
    if c == '"' then return concat(parts), j + 1 end
    if c ~= "\\" then fail(text, j, "control character in string") end
    local e = sub(text, j + 1, j + 1)
    if e == "u" then
      parts[#parts + 1], i = unicode_escape(text, j)
    elseif escapes[e] then
      parts[#parts + 1], i = escapes[e], j + 2
    else
      fail(text, j, "bad escape")
    end
  end
end

local function decode_number(text, pos)
  local _, e = find(text, "^-?%d+", pos)
  if not e then fail(text, pos, "unexpected character") end
  local _, f = find(text, "^%.%d+", e + 1)
  if f then e = f end
  _, f = find(text, "^[eE][+-]?%d+", e + 1)
  if f then e = f end
  return tonumber(sub(text, pos, e)), e + 1
end

local literals = { ["true"] = true, ["false"] = false }
local decode_value

local function decode_array(text, pos, depth)
  local t, n = setmetatable({}, array_mt), 0
  pos = skip(text, pos + 1)
  if sub(text, pos, pos) == "]" then return t, pos + 1 end
  while true do
    n = n + 1
    t[n], pos = decode_value(text, pos, depth)
    pos = skip(text, pos)
    local c = sub(text, pos, pos)
    if c == "]" then return t, pos + 1 end
    if c ~= "," then fail(text, pos, "',' or ']' expected") end
    pos = skip(text, pos + 1)
  end
end

local function decode_object(text, pos, depth)
  local t = {}
  pos = skip(text, pos + 1)
  if sub(text, pos, pos) == "}" then return t, pos + 1 end
  while true do
    if sub(text, pos, pos) ~= '"' then fail(text, pos, "member name expected") end
    local key
    key, pos = decode_string(text, pos)
    pos = skip(text, pos)
    if sub(text, pos, pos) ~= ":" then fail(text, pos, "':' expected") end
    t[key], pos = decode_value(text, skip(text, pos + 1), depth)
    pos = skip(text, pos)
    local c = sub(text, pos, pos)
    if c == "}" then return t, pos + 1 end
    if c ~= "," then fail(text, pos, "',' or '}' expected") end
    pos = skip(text, pos + 1)
  end
end

decode_value = function(text, pos, depth)
  if depth > MAX_DEPTH then fail(text, pos, "nesting too deep") end
  local c = sub(text, pos, pos)
  if c == "" then fail(text, pos, "unexpected end of text") end
  if c == "{" then return decode_object(text, pos, depth + 1) end
  if c == "[" then return decode_array(text, pos, depth + 1) end
  if c == '"' then return decode_string(text, pos) end
  for word, value in pairs(literals) do
    if sub(text, pos, pos + #word - 1) == word then return value, pos + #word end
  end
  if sub(text, pos, pos + 3) == "null" then return nil, pos + 4 end
  return decode_number(text, pos)
end

-- The value of a JSON text; raises an error on malformed text.
function JSON.decode(text)
  if type(text) ~= "string" then error("JSON: text expected, got " .. type(text), 0) end
  local value, pos = decode_value(text, skip(text, 1), 0)
  pos = skip(text, pos)
  if pos <= #text then fail(text, pos, "text after the end of the document") end
  return value
end

local string_escapes = { ['"'] = '\\"', ["\\"] = "\\\\", ["\b"] = "\\b", ["\f"] = "\\f",
                         ["\n"] = "\\n", ["\r"] = "\\r", ["\t"] = "\\t" }

local function encode_string(s)
  return '"' .. gsub(s, '[%c"\\]', function(c)
    return string_escapes[c] or format("\\u%04x", byte(c))
  end) .. '"'
end

-- Whole numbers as integers; others in the shortest form that reads back.
local function encode_number(x)
  if x ~= x or x == huge or x == -huge then error("JSON: cannot encode " .. tostring(x), 0) end
  if x == floor(x) and x > -1e15 and x < 1e15 then return format("%d", x) end
  local s = format("%.14g", x)
  if tonumber(s) ~= x then s = format("%.17g", x) end
  return s
end

local encode_value

local function array_length(t)
  local n = 0
  for k in pairs(t) do
    if type(k) ~= "number" or k < 1 or k ~= floor(k) then return nil end
    n = n + 1
  end
  for i = 1, n do if t[i] == nil then return nil end end
  return n
end

local function encode_table(t, indent, depth, seen)
  if seen[t] then error("JSON: cannot encode a table that contains itself", 0) end
  seen[t] = true
  local n = array_length(t)
  local pad = indent and "\n" .. rep(indent, depth + 1) or ""
  local close = indent and "\n" .. rep(indent, depth) or ""
  local parts = {}
  if n and (n > 0 or JSON.is_array(t)) then
    for i = 1, n do parts[i] = pad .. encode_value(t[i], indent, depth + 1, seen) end
    seen[t] = nil
    if n == 0 then return "[]" end
    return "[" .. concat(parts, ",") .. close .. "]"
  end
  local keys = {}
  for k in pairs(t) do
    if type(k) ~= "string" and type(k) ~= "number" then
      error("JSON: cannot encode a key of type " .. type(k), 0)
    end
    keys[#keys + 1] = tostring(k)
  end
  table.sort(keys)
  local colon = indent and ": " or ":"
  for i, k in ipairs(keys) do
    local v = t[k]
    if v == nil then v = t[tonumber(k)] end
    parts[i] = pad .. encode_string(k) .. colon .. encode_value(v, indent, depth + 1, seen)
  end
  seen[t] = nil
  if #keys == 0 then return "{}" end
  return "{" .. concat(parts, ",") .. close .. "}"
end

encode_value = function(v, indent, depth, seen)
  local kind = type(v)
  if kind == "string" then return encode_string(v) end
  if kind == "number" then return encode_number(v) end
  if kind == "boolean" then return tostring(v) end
  if kind == "nil" then return "null" end
  if kind == "table" then return encode_table(v, indent, depth, seen) end
  error("JSON: cannot encode a value of type " .. kind, 0)
end

-- JSON text of a value; with an indent text, one member per line.
function JSON.encode(value, indent)
  return encode_value(value, indent, 0, {})
end

-- The same JSON text laid out with one member per line and the indent text
-- per level; member order, texts and numbers are kept as written.
function JSON.reformat(text, indent)
  JSON.decode(text)  -- raises on malformed text
  local out, depth, pos, n = {}, 0, 1, #text
  local function newline() out[#out + 1] = "\n" .. rep(indent, depth) end
  while pos <= n do
    local c = sub(text, pos, pos)
    if c == '"' then
      local _, stop = decode_string(text, pos)
      out[#out + 1] = sub(text, pos, stop - 1)
      pos = stop
    else
      if c == "{" or c == "[" then
        local after = skip(text, pos + 1)
        local closer = c == "{" and "}" or "]"
        if sub(text, after, after) == closer then
          out[#out + 1] = c .. closer
          pos = after
        else
          out[#out + 1] = c
          depth = depth + 1
          newline()
        end
      elseif c == "}" or c == "]" then
        depth = depth - 1
        newline()
        out[#out + 1] = c
      elseif c == "," then
        out[#out + 1] = ","
        newline()
      elseif c == ":" then
        out[#out + 1] = ": "
      elseif not find(c, "[ \t\r\n]") then
        out[#out + 1] = c
      end
      pos = pos + 1
    end
  end
  return concat(out)
end

return JSON
)lua";

extern const char UTIL_DOT_LUA[] = R"lua(
local JSON = JSON
local UTIL = {}
-- Indent of every layout the utilities write.
local INDENT = "  "

-- A configuration document read from JSON text: it must be an object.
function UTIL.decode_jsonstream(text)
  local doc = JSON.decode(text)
  if type(doc) ~= "table" or JSON.is_array(doc) then
    error("JSON: the configuration document is not an object", 0)
  end
  return doc
end

function UTIL.decode_jsonfile(name)
  local f, err = io.open(name, "rb")
  if not f then error(err, 0) end
  local text = f:read("*a")
  f:close()
  return UTIL.decode_jsonstream(text or "")
end

-- The tuner's table as JSON text; its two lists stay arrays when empty.
function UTIL.encode_config(config)
  if type(config) ~= "table" then error("JSON: configuration table expected", 0) end
  for _, name in ipairs({ "instances", "zdynamic" }) do
    if type(config[name]) == "table" then JSON.as_array(config[name]) end
  end
  return JSON.encode(config, INDENT)
end

function UTIL.export_jsonstream_pretty(text, name)
  local out = JSON.reformat(text, INDENT)
  local f, err = io.open(name, "wb")
  if not f then error(err, 0) end
  f:write(out, "\n")
  f:close()
  return true
end

function UTIL.print_table(t)
  print(JSON.encode(t, INDENT))
end

return UTIL
)lua";
