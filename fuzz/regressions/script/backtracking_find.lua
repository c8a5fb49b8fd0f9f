local s = string.rep('a', 40)
local x = string.find(s, string.rep('a*', 20) .. 'b')
