-- The client side of mervik-lsp for Neovim 0.7 and later: one server for
-- all mervik buffers, started on the first and attached to each.
local M = {}

M.config = {
  cmd = { 'mervik-lsp' },
}

local client_id = nil
local warned = false

function M.setup(opts)
  M.config = vim.tbl_extend('force', M.config, opts or {})
end

function M.attach(bufnr)
  bufnr = bufnr or vim.api.nvim_get_current_buf()
  -- 'commentstring' for the comment commands: a comment is a '#' line.
  vim.bo[bufnr].commentstring = '#%s'
  if client_id == nil or vim.lsp.get_client_by_id(client_id) == nil then
    if vim.fn.executable(M.config.cmd[1]) ~= 1 then
      if not warned then -- once a session, not for every buffer
        vim.notify('mervik: ' .. M.config.cmd[1] .. ' is not installed', vim.log.levels.WARN)
        warned = true
      end
      return
    end
    local name = vim.api.nvim_buf_get_name(bufnr)
    client_id = vim.lsp.start_client({
      name = 'mervik-lsp',
      cmd = M.config.cmd,
      root_dir = name ~= '' and vim.fn.fnamemodify(name, ':p:h') or vim.loop.cwd(),
    })
  end
  if client_id then
    vim.lsp.buf_attach_client(bufnr, client_id)
  end
end

return M
